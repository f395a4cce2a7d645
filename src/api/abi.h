#pragma once
// Slot 0 of the interfaces that cross the library boundary, as a Windows host
// sees it. Hosts there are built with Microsoft's compiler, whose C++ ABI
// gives a virtual destructor one vtable slot: the scalar deleting destructor,
// a __thiscall function taking one unsigned int (bit 0: free the object
// too). GCC's ABI gives it two slots, which would move every later slot by
// one. So GCC, building for Windows, gets that one function in slot 0, and
// the virtual destructor after the last slot, where the library's own
// objects have GCC's two entries and a host never looks. Elsewhere the
// destructor is declared as it stands, in slot 0.
#if defined(_WIN32) && !defined(_MSC_VER)
#define TORVANE_MG_SLOT0_DESTRUCTOR(Interface)                    \
    virtual void* __thiscall ScalarDeletingDestructor(unsigned int flags) { \
        if (flags & 1)                                            \
            delete this;                                          \
        else                                                      \
            this->~Interface();                                   \
        return this;                                              \
    }
#define TORVANE_MG_TRAILING_DESTRUCTOR(Interface) \
    virtual ~Interface() {}
#else
#define TORVANE_MG_SLOT0_DESTRUCTOR(Interface) \
    virtual ~Interface() {}
#define TORVANE_MG_TRAILING_DESTRUCTOR(Interface)
#endif

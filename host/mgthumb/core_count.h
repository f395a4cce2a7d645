#pragma once
// The cores this process may run on (as taskset or a container limits
// them), at least 1.
int CoreCount();

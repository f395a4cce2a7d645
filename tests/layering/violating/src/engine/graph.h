#pragma once
#include "platform/uses_engine.h"

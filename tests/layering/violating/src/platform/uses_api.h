#pragma once
#include "api/records.h"
#include "platform/uses_engine.h"

#pragma once
#include "engine/graph.h"

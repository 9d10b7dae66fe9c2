// The list of valid settings that a rejected settings line is followed by.
#pragma once
#include "settings/switches.h"

// Writes the switch list of a table; returns 0.
int list_switches(const SwitchDef* table);

#pragma once

class CStartupSwitches;

/// Starts the program that an installer left in the registry to be run once, unless
/// "-norunonce" is given, and removes the values whether or not it started.
void StartRunOnceExecutable(const CStartupSwitches& switches);

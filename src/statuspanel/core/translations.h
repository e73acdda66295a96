#pragma once

class CQVRTranslator;
class CStartupSwitches;

/// Fills the translator from the token files of the chosen language ("-language", else the store
/// client's), with English behind them, and installs it in the application.
void LoadTranslations(CQVRTranslator& translator, const CStartupSwitches& switches);

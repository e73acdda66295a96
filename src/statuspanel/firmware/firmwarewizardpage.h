#pragma once

#include <QString>

class CQVRFirmwareWizard;

/// What one state of the wizard shows on the state page: built fresh for every state, texts
/// translated, an empty text hiding its label or button.
struct FirmwareWizardPage {
    using ButtonSlot_t = void (CQVRFirmwareWizard::*)();

    /// The upper text's "Success" and "Failure" properties, for the style sheet.
    bool success = false;
    bool failure = false;
    QString title;
    /// A picture's resource path; empty hides the picture.
    QString icon;
    /// The busy animation and the step counter.
    bool busy = false;
    QString upperText;
    /// Shows the upper text as a link to this target.
    QString upperLink;
    QString middleText;
    QString lowerText;
    QString button1Text;
    ButtonSlot_t button1Slot = nullptr;
    QString button2Text;
    ButtonSlot_t button2Slot = nullptr;
};

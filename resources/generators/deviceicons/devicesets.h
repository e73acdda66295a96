#pragma once

// Which icons a set of devices has: each device's picture, and the file of each of its states
// under the names that the devices' drivers ask for.

#include <QColor>
#include <QPainter>

#include <string>
#include <vector>

enum class EIconState {
    Off,
    Searching,
    SearchingAlert,
    Ready,
    ReadyAlert,
    ReadyInfo,
    ReadyLow,
    StandbyAlert,
    Info,
    Error,
    Standby,
};

enum class EGlyphKind { Headset, Controller, Hand, Camera };

/// The looks of one kind. Headsets: how the visor is built and held; controllers: whether and
/// where a tracking ring arches, or a game pad's half; cameras: on a stand or clipped.
enum class EGlyphStyle {
    BoxVisor,
    DottedVisor,
    RoundVisor,
    EarVisor,
    HaloVisor,
    CornerCameraVisor,
    SlantVisor,
    LensVisor,
    OuterRing,
    TopRing,
    InnerRing,
    Ringless,
    FaceRing,
    PadHalf,
    Plain,
    StandCamera,
    ClipCamera,
};

struct DeviceGlyph_t {
    EGlyphKind eKind;
    EGlyphStyle eStyle;
    bool bMirrored; ///< Left hands are the right ones mirrored.
};

struct IconFile_t {
    std::string sName;
    EIconState eState;
    bool bAnimated;
};

struct DeviceIcons_t {
    DeviceGlyph_t glyph;
    std::vector<IconFile_t> files;
};

/// Empty for a name that is no set: "tethra", "halden", "veyra_controller".
std::vector<DeviceIcons_t> DeviceIconSet(const std::string& sSet);

/// Draws the device into the 64 x 64 square, leaving its lower right corner for a badge.
void DrawGlyph(QPainter& painter, const DeviceGlyph_t& glyph, const QColor& body,
               const QColor& outline, const QColor& detail);

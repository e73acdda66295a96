// The tracking system's console tool, as far as the status app uses it: it calibrates the trackpad
// of the controller with a serial number, and keeps each calibration, one line per serial, in the
// file that LUMETRA_FARSPIRE_CONSOLE_STATE names. With LUMETRA_FARSPIRE_CONSOLE_FAIL set it finds
// no controller and fails.
//
//     farspire_console /serial SERIAL trackpadcalibrate

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {

constexpr int k_nUsage = 2;
constexpr int k_nNoController = 3;
constexpr int k_nNoState = 4;

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string_view(argv[1]) != "/serial" ||
        std::string_view(argv[3]) != "trackpadcalibrate" || !*argv[2]) {
        std::fprintf(stderr, "Usage: farspire_console /serial SERIAL trackpadcalibrate\n");
        return k_nUsage;
    }
    const std::string_view svSerial = argv[2];
    if (std::getenv("LUMETRA_FARSPIRE_CONSOLE_FAIL")) {
        std::fprintf(stderr, "No controller with serial %s\n", argv[2]);
        return k_nNoController;
    }
    const char* pchState = std::getenv("LUMETRA_FARSPIRE_CONSOLE_STATE");
    std::ofstream state(pchState ? pchState : "", std::ios::app);
    if (!pchState || !(state << "trackpadcalibrate " << svSerial << '\n')) {
        std::fprintf(stderr, "Unable to record the calibration\n");
        return k_nNoState;
    }
    std::printf("Calibrated the trackpad of %s\n", argv[2]);
    return 0;
}

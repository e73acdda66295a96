// What the status window's animated icons cost while nothing else happens: 64 buttons that show the
// drivers' blinking icons, all sharing the animations of their files, against the same buttons
// with still pictures, which the detail shows.

#include "os/clock.h"
#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"
#include "support/figure.h"
#include "support/privatefolders.h"
#include "support/processes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace support;

namespace {

constexpr int k_nButtons = 64;
constexpr int k_nRoundMs = 1000;
constexpr const char* k_rgpchAnimations[] = {
    "drivers/halden_legacy/resources/icons/dk1_headset_searching.gif",
    "drivers/halden_legacy/resources/icons/dk1_left_controller_alert_searching.gif",
};

/// Processor time of this process over one round of the event loop, in percent of one core.
double MeasureRound() {
    // The whole process is counted, so work on its other threads is in the figure too.
    const double flBefore = bench::GetProcessorSeconds(static_cast<uint32_t>(getpid()));
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    // The timer only stops the loop from inside exec(), so a busy loop may end late.
    QTimer::singleShot(k_nRoundMs, &loop, &QEventLoop::quit);
    loop.exec();
    const double flAfter = bench::GetProcessorSeconds(static_cast<uint32_t>(getpid()));
    // Divides by the time that really passed, not by k_nRoundMs: 0.03 s of processor time over
    // 1000 ms gives 100 * 0.03 * 1000 / 1000 = 3%.
    return 100 * (flAfter - flBefore) * 1000 / static_cast<double>(elapsed.elapsed());
}

} // namespace

BENCH_FIGURE(statuspanel_animated_icons_idle_cpu_percent, 3) {
    // Must come before the QApplication, which picks its platform plugin as it is constructed.
    folders.SetVariable("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these, so they must outlive it.
    int nArgc = 1;
    char rchName[] = "statuspanel";
    char* rgpchArgv[] = {rchName, nullptr};
    QApplication application(nArgc, rgpchArgv);

    std::vector<std::unique_ptr<CQLumetraStatusIcon>> icons;
    for (const char* pchPath : k_rgpchAnimations) {
        icons.emplace_back(CreateStatusIcon(QString::fromStdString(RuntimePath(pchPath)), 5002));
        // The code below uses GetMovie() unchecked, so an icon without an animation has to end the
        // bench here.
        if (!icons.back() || !icons.back()->GetMovie())
            throw std::runtime_error(std::string("No animation in ") + pchPath);
    }
    QWidget window;
    std::vector<QLabel*> buttons;
    // The window owns the labels. They are made before show(), because children added to a visible
    // parent stay hidden. Eight to a row, 40 pixels apart: label 13 goes to (200, 40).
    for (int i = 0; i < k_nButtons; ++i) {
        buttons.push_back(new QLabel(&window));
        buttons.back()->move(40 * (i % 8), 40 * (i / 8));
    }
    window.resize(320, 320);
    window.show();

    const QPixmap still = icons[0]->GetMovie()->currentPixmap();
    const auto showAnimations = [&](bool bAnimated) {
        for (int i = 0; i < k_nButtons; ++i) {
            // The labels take the animations in turn, so with two files each movie drives 32
            // labels.
            QMovie* pMovie = icons[i % icons.size()]->GetMovie();
            if (bAnimated) {
                buttons[i]->setMovie(pMovie);
                CQLumetraSyncedMovieStorage::Acquire(
                    pMovie, CQLumetraSyncedMovieStorage::Instance()->GetSyncFrame());
            } else {
                // Asks the label for its movie before setMovie(nullptr) drops it. In the first,
                // still round no label has one yet.
                CQLumetraSyncedMovieStorage::Release(buttons[i]->movie());
                buttons[i]->setMovie(nullptr);
                buttons[i]->setPixmap(still);
            }
        }
    };
    // The still round runs first, before any label has acquired a movie.
    showAnimations(false);
    const double flStill = MeasureRound();
    showAnimations(true);
    std::vector<double> rounds;
    for (int i = 0; i < 3; ++i)
        rounds.push_back(MeasureRound());
    return {.flMeasured = bench::Percentile(rounds, 0.5),
            .pchUnit = "%",
            .details = {{"statuspanel_still_icons_idle_cpu_percent", flStill}}};
}

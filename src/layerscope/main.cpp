// layerscope: a developer's window onto every overlay of the running system.

#include "layerscope/window/cqlayerscope.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("Kestrum");
    QCoreApplication::setOrganizationDomain("kestrum.com");
    QCoreApplication::setApplicationName("Layerscope");
    QDir::addSearchPath("icons", ":/icons");
    auto* pWindow = new CQLayerscope;
    application.exec();
    delete pWindow;
    return 0;
}

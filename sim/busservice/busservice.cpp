#include "busservice/busservice.h"

#include <cstdio>

int ServeOnBus(const BusObject_t& object) {
    GError* pError = nullptr;
    GDBusConnection* pBus = g_bus_get_sync(object.eBus, nullptr, &pError);
    if (!pBus) {
        std::fprintf(stderr, "%s: no %s bus: %s\n", object.pchProgram,
                     object.eBus == G_BUS_TYPE_SYSTEM ? "system" : "session", pError->message);
        return 1;
    }
    // The bus's end is ours too.
    g_dbus_connection_set_exit_on_close(pBus, TRUE);
    GDBusNodeInfo* pNode = g_dbus_node_info_new_for_xml(object.pchIntrospection, nullptr);
    const GDBusInterfaceVTable vtable{object.pfnMethodCall, nullptr, nullptr, {}};
    if (!g_dbus_connection_register_object(pBus, object.pchPath, pNode->interfaces[0], &vtable,
                                           object.pContext, nullptr, &pError)) {
        std::fprintf(stderr, "%s: %s\n", object.pchProgram, pError->message);
        return 1;
    }
    struct Serving_t {
        const BusObject_t& object;
        GMainLoop* pLoop;
    } serving{object, g_main_loop_new(nullptr, FALSE)};
    g_bus_own_name_on_connection(
        pBus, object.pchBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        +[](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        +[](GDBusConnection*, const gchar*, gpointer pServing) {
            const auto& lost = *static_cast<Serving_t*>(pServing);
            std::fprintf(stderr, "%s: the name is taken\n", lost.object.pchProgram);
            g_main_loop_quit(lost.pLoop);
        },
        &serving, nullptr);
    g_main_loop_run(serving.pLoop);
    return 1;
}

#include "generated_proto/vr_device_messages.pb.h"
#include "trackhub/core/devices/devicehub.h"
#include "trackhub/core/devices/devicerequests.h"
#include "trackhub/core/devices/lensdistortion.h"
#include "vrcore/ipc/connectionthread.h"

using namespace vr;

// Without a display every point maps to itself. A request that names no eye or channel ends the
// connection.
namespace {

bool IsEye(uint32_t unEye) {
    return unEye == Eye_Left || unEye == Eye_Right;
}

bool Answer(IVRDisplayComponent* pDisplay, const CVRMsg_ComputeDistortion& request,
            CVRMsg_ComputeDistortionResponse& response) {
    if (!IsEye(request.eye()))
        return false;
    const DistortionCoordinate_t point{request.u(), request.v()};
    const DistortionCoordinates_t result =
        pDisplay ? pDisplay->ComputeDistortion(static_cast<EVREye>(request.eye()), point.u, point.v)
                 : DistortionCoordinates_t{point, point, point};
    response.set_red_u(result.red.u);
    response.set_red_v(result.red.v);
    response.set_green_u(result.green.u);
    response.set_green_v(result.green.v);
    response.set_blue_u(result.blue.u);
    response.set_blue_v(result.blue.v);
    response.set_success(true);
    return true;
}

bool Answer(IVRDisplayComponent* pDisplay, const CVRMsg_ComputeDistortionBatched& request,
            CVRMsg_ComputeDistortionBatchedResponse& response) {
    if (!IsEye(request.eye()) || request.channel() >= DistortionChannel_Count)
        return false;
    const auto eEye = static_cast<EVREye>(request.eye());
    const auto eChannel = static_cast<EVRDistortionChannel>(request.channel());
    response.mutable_coordinates()->Reserve(request.coordinates_size());
    for (const auto& input : request.coordinates()) {
        DistortionCoordinate_t point{input.u(), input.v()};
        if (pDisplay) {
            point = ComputeChannelDistortion(*pDisplay, eEye, eChannel, point);
            if (request.output_ndc())
                point = {2 * point.u - 1, 1 - 2 * point.v};
        }
        auto& output = *response.add_coordinates();
        output.set_u(point.u);
        output.set_v(point.v);
    }
    response.set_success(true);
    return true;
}

} // namespace

void RegisterDistortionHandlers(CConnectionThread& connection, CDeviceHub& devices) {
    const auto Handle = [&drivers = devices.GetServices().drivers](auto&, const auto& request,
                                                                   auto& response) {
        return Answer(drivers.GetDisplayComponent(k_unTrackedDeviceIndex_Hmd), request, response);
    };
    connection.RegisterHandler<VRMsg_ComputeDistortion>(Handle);
    connection.RegisterHandler<VRMsg_ComputeDistortionBatched>(Handle);
}

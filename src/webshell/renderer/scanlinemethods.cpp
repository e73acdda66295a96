#include "vrcommon/images/png.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"
#include "webshell/renderer/webshellrendererhandler.h"

#include <cstring>
#include <optional>
#include <vector>

// A page draws an image into a store of bytes that the bridge gave it, and has it back as a PNG
// data URL. JavaScriptCore allocates the store: an ArrayBuffer over memory of our own would abort
// the web process. A store that grows is a new ArrayBuffer, and the page's older ones stay valid
// as long as it holds them.

namespace {

/// Far above any picture a page draws, and below what an ArrayBuffer may hold.
constexpr uint64_t k_ulMostStoreBytes = uint64_t{1} << 28;
constexpr int32_t k_nMostBytesPerPixel = 8;

/// The size of a picture in bytes, once the arguments are checked; empty after an exception.
std::optional<uint64_t> PictureBytes(JavascriptCall_t& call) {
    const auto argument = [&](size_t unIndex) {
        return static_cast<int64_t>(JSValueToNumber(call.ctx, call.arguments[unIndex], nullptr));
    };
    const int64_t nWidth = argument(0);
    const int64_t nHeight = argument(1);
    const int64_t nBytesPerPixel = argument(2);
    if (nWidth <= 0)
        call.sException = "nWidthInPixels must be positive";
    else if (nHeight <= 0)
        call.sException = "nHeightInPixels must be positive";
    else if (nBytesPerPixel < 1 || nBytesPerPixel > k_nMostBytesPerPixel)
        call.sException = "nBytesPerPixel invalid";
    else if (static_cast<uint64_t>(nWidth) * static_cast<uint64_t>(nHeight) >
             k_ulMostStoreBytes / static_cast<uint64_t>(nBytesPerPixel))
        call.sException =
            "Requested image is larger than " + std::to_string(k_ulMostStoreBytes) + " bytes.";
    if (!call.sException.empty())
        return std::nullopt;
    return static_cast<uint64_t>(nWidth * nHeight * nBytesPerPixel);
}

size_t StoreBytes(JSContextRef ctx, const js::CProtectedValue& store) {
    // A page may have detached the buffer by transferring it; it then holds nothing.
    return store ? JSObjectGetArrayBufferByteLength(ctx, store.GetObject(), nullptr) : 0;
}

void CreateEmbeddedRGBScanline(CWebShellRendererHandler& handler, JavascriptCall_t& call) {
    const std::optional<uint64_t> ulBytes = PictureBytes(call);
    ContextRecord_t* pRecord = handler.FindRecord(call.ctx);
    if (!ulBytes || !pRecord)
        return;
    js::CProtectedValue& store = pRecord->scanlines;
    if (StoreBytes(call.ctx, store) < *ulBytes) {
        JSValueRef exception = nullptr;
        JSObjectRef bytes = JSObjectMakeTypedArray(call.ctx, kJSTypedArrayTypeUint8Array,
                                                   static_cast<size_t>(*ulBytes), &exception);
        JSObjectRef buffer =
            bytes ? JSObjectGetTypedArrayBuffer(call.ctx, bytes, &exception) : nullptr;
        if (!buffer) {
            call.sException = "Unable to allocate " + std::to_string(*ulBytes) + " bytes";
            return;
        }
        store = js::CProtectedValue(call.ctx, buffer);
    } else if (void* pBytes =
                   JSObjectGetArrayBufferBytesPtr(call.ctx, store.GetObject(), nullptr)) {
        std::memset(pBytes, 0, StoreBytes(call.ctx, store));
    }
    call.result = store.Get();
}

/// The first width x height x bytes-per-pixel bytes of the store, one channel a byte; nothing for
/// more than four channels, which PNG files do not have.
void GetEmbeddedScanlineAsURIImage(CWebShellRendererHandler& handler, JavascriptCall_t& call) {
    const std::optional<uint64_t> ulBytes = PictureBytes(call);
    const ContextRecord_t* pRecord = handler.FindRecord(call.ctx);
    if (!ulBytes || !pRecord)
        return;
    const js::CProtectedValue& store = pRecord->scanlines;
    if (!store) {
        call.sException = "backing image not allocated. please call CreateEmbeddedRGBScanline "
                          "first.";
        return;
    }
    const auto* pBytes = static_cast<const uint8_t*>(
        JSObjectGetArrayBufferBytesPtr(call.ctx, store.GetObject(), nullptr));
    if (!pBytes || StoreBytes(call.ctx, store) < *ulBytes) {
        call.sException = "Requested image is larger than backing store.";
        return;
    }
    const auto argument = [&](size_t unIndex) {
        return static_cast<int>(JSValueToNumber(call.ctx, call.arguments[unIndex], nullptr));
    };
    std::vector<uint8_t> png;
    if (EncodePng(png, argument(0), argument(1), argument(2), pBytes))
        call.result = js::MakeString(call.ctx, ImageDataUrlFromPng(png));
}

} // namespace

void AddScanlineBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRUtil.CreateEmbeddedRGBScanline", &CreateEmbeddedRGBScanline);
    bodies.emplace("VRUtil.GetEmbeddedScanlineAsURIImage", &GetEmbeddedScanlineAsURIImage);
}

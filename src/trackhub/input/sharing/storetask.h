#pragma once

#include "outside/quarnusercontent.h"
#include "trackhub/input/sharing/bindingfileoption.h"
#include "trackhub/input/sharing/craftyardtask.h"

#include <optional>

class CVRInputServer;

inline constexpr char k_pchItemFileName[] = "binding_config.json";
inline constexpr char k_pchDeletedTag[] = "deleted";

std::string CraftyardResultToString(EQuarnResult eResult);
std::string MakeCraftyardUrl(QuarnItemId_t ulItem);
bool HasItemTag(const QuarnItemDetails_t& item, std::string_view svTag);
/// Empty for a type that no item has.
const char* GetSaveTypeTag(CraftyardSaveType eType);
CraftyardSaveType GetItemSaveType(const QuarnItemDetails_t& item, CraftyardSaveType eDefault);
/// 0 when nobody is signed in.
uint64_t GetStoreUserId();
/// Null while the store is not available.
IQuarnUserContent* FindUserContent(CVRInputServer& server);

/// A task that talks to the store, one request at a time. Each handler is called exactly once: when
/// no call was made or the store goes away, it gets k_EResultNoConnection.
class CStoreTask : public CCraftyardTask, private CCallbackBase {
public:
    ~CStoreTask() override;

    void RunFrame() override;
    bool IsFinished() const override { return !m_reply; }

protected:
    explicit CStoreTask(CVRInputServer& server) : m_server(server) {}

    IQuarnUserContent* Content() const { return FindUserContent(m_server); }

    template <class Payload>
    void Await(QuarnCall_t ulCall, std::function<void(const Payload&)> handler) {
        AwaitCall(ulCall, [handler = std::move(handler)](const void* pPayload) {
            handler(pPayload ? *static_cast<const Payload*>(pPayload)
                             : Payload{.eResult = k_EResultNoConnection});
        });
    }
    /// The handler gets null when the item cannot be read.
    void AwaitDetails(QuarnItemId_t ulItem, std::function<void(const QuarnItemDetails_t*)> handler);
    /// False, and no call of the handler, when the store refuses.
    bool AwaitDownload(QuarnItemId_t ulItem, std::function<void(bool bSuccess)> handler);

    CVRInputServer& m_server;

private:
    using Reply = std::function<void(const void* pPayload)>;

    void AwaitCall(QuarnCall_t ulCall, Reply reply);
    void Run(const void* pPayload) override;

    Reply m_reply;
    std::optional<CQuarnCallback<ItemDownloadResult_t>> m_downloads;
};

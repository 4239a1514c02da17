// ko::ChatManager: the user interface's chat manager until the chat session
// exists. It opens no chat; startChat without a target brings the main window
// to the front, as the chat-activated event without a target will. It is the
// cloud-file manager's chat delegate.
//
// Thread affinity: main thread only.
#pragma once

#include "Biz/interfaces/ICloudFileManagerForUI.h"
#include "UI/logic/interfaces/IChatManager.h"

namespace ko {

class ChatManager final : public IChatManager, public ICloudFileChatDelegate {
public:
    void startChat(const std::shared_ptr<IKoBMBaseCharacter>& target) override;
};

}  // namespace ko

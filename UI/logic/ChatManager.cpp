// The placeholder chat manager.
#include "UI/logic/ChatManager.h"

#include "UI/logic/UIManager.h"

namespace ko {

void ChatManager::startChat(const std::shared_ptr<IKoBMBaseCharacter>& target) {
    if (target) return;  // no chat session to open it in yet
    const auto ui = UIManager::sharedInstance();
    if (!ui) return;
    if (const auto window = ui->chatWindow()) window->showAndMakeKey();
}

}  // namespace ko

// The business type conversions as tables, and the sender name of a message.
#include "Biz/Common/BizHelper.h"

#include "Biz/Common/KindTable.h"
#include "Biz/interfaces/IKoBMMessage.h"

namespace ko {

namespace {

using I32 = std::int32_t;
using U64 = std::uint64_t;
using I64 = std::int64_t;

constexpr KindTable<I32, I32, 5> kChatToCharacter{{{1, 1}, {2, 3}, {3, 4}, {4, 5}, {7, 8}}, 0};
constexpr KindTable<I32, I32, 7> kCharacterToChat{{{1, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 9}, {7, 9}, {8, 7}},
                                                  0};
constexpr KindTable<I32, I32, 6> kEChatToChat{{{1, 2}, {2, 3}, {4, 2}, {6, 4}, {7, 7}, {100, 1}}, 0};
constexpr KindTable<I32, I32, 6> kCharacterToEChat{{{3, 1}, {4, 2}, {5, 6}, {8, 7}, {12, 8}, {16, 9}}, 0};
constexpr KindTable<I32, I32, 6> kEChatToCharacter{{{1, 3}, {2, 4}, {6, 5}, {7, 8}, {8, 12}, {9, 16}}, 0};
constexpr KindTable<I32, I32, 5> kChatToEChat{{{2, 1}, {3, 2}, {4, 6}, {7, 7}, {8, 100}}, 0};
constexpr KindTable<I32, U64, 4> kChatToCloudNote{{{2, 1}, {3, 2}, {4, 3}, {7, 4}}, 0};
constexpr KindTable<U64, I32, 4> kCloudNoteToChat{{{1, 2}, {2, 3}, {3, 4}, {4, 7}}, 0};
constexpr KindTable<I32, U64, 4> kCharacterToMerged{{{3, 1}, {4, 2}, {5, 3}, {8, 4}}, 0};
constexpr KindTable<I32, U64, 4> kChatToMerged{{{2, 1}, {3, 2}, {4, 3}, {7, 4}}, 0};
constexpr KindTable<U64, I32, 4> kMergedToChat{{{1, 2}, {2, 3}, {3, 4}, {4, 7}}, 0};
constexpr KindTable<I32, I64, 2> kSchemeToEPub{{{3, 1}, {4, 2}}, 0};
constexpr KindTable<I64, I32, 2> kEPubToScheme{{{1, 3}, {2, 4}}, 1};

}  // namespace

I32 BizHelper::getCharacterTypeByCharacterType(I32 chatType) {
    return kChatToCharacter(chatType);
}
I32 BizHelper::getChatTypeByChatCharacterType(I32 characterType) {
    return kCharacterToChat(characterType);
}
I32 BizHelper::getChatTypeByEChatType(I32 eChatType) {
    return kEChatToChat(eChatType);
}
I32 BizHelper::getEChatTypeByByCharacter(I32 characterType) {
    return kCharacterToEChat(characterType);
}
I32 BizHelper::getCharacterTypeFromEChatType(I32 eChatType) {
    return kEChatToCharacter(eChatType);
}
I32 BizHelper::getEChatTypeFromChatType(I32 chatType) {
    return kChatToEChat(chatType);
}
U64 BizHelper::getCloudNoteChatTypeFromChatType(I32 chatType) {
    return kChatToCloudNote(chatType);
}
I32 BizHelper::getChatTypeFromCloudNoteChatType(U64 type) {
    return kCloudNoteToChat(type);
}
U64 BizHelper::getMergedTypeFromCharacterType(I32 characterType) {
    return kCharacterToMerged(characterType);
}
U64 BizHelper::getMergedTypeFromChatType(I32 chatType) {
    return kChatToMerged(chatType);
}
I32 BizHelper::getChatTypeFromMergedType(U64 mergedType) {
    return kMergedToChat(mergedType);
}
I64 BizHelper::getEPubSchemeFromPubMsgScheme(I32 scheme) {
    return kSchemeToEPub(scheme);
}
I32 BizHelper::getPubMsgSchemeFromEPubScheme(I64 scheme) {
    return kEPubToScheme(scheme);
}

std::string BizHelper::getSenderDisplayName(const std::shared_ptr<IKoBMMessage>& message) {
    if (!message) return {};
    const auto sender = message->addresser();
    if (!sender) return {};
    const auto chatType = message->chatType();
    if (chatType == 3 || chatType == 4) {
        const auto group = message->addressee();
        return sender->groupDisplayName(group ? group->uid() : 0, message->senderName());
    }
    return sender->displayName();
}

std::string BizHelper::getSenderAccount(const std::shared_ptr<IKoBMMessage>& message) {
    const auto sender = message ? message->addresser() : nullptr;
    if (sender) {
        if (auto account = sender->userName(); account && !account->empty()) return *account;
    }
    return getSenderDisplayName(message);
}

}  // namespace ko

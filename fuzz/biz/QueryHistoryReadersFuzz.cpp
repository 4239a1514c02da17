// The readers of the history, list-change, contact and endpoint answers over
// arbitrary bodies: the first byte picks the answer code, the rest is the
// body. No reader may crash or read out of bounds; every chat's distinct
// message count stays within its message list, and the endpoint decoder
// either gives an object with "updateTime" or an error.
#include "fuzz/FuzzTarget.h"

#include "Biz/IMS/KOIMSContactModule.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSSecurityModules.h"
#include "Biz/IMS/KoIMSQueryHistory.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(QueryHistoryReaders) {
    if (size == 0) return 0;
    static const int codes[] = {200, 210, 404, 220};
    const int code = codes[data[0] % 4];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    ko::KOIMSPacket built;
    built.addCmdLine("query", 1, true, 1);
    built.addIntHeader("Code", static_cast<std::uint32_t>(code));
    built.addHeader("mode", data[0] & 4 ? "list" : "diff");
    built.addTextContent(body);
    const std::string bytes = built.getPacketBuffer();
    ko::KOIMSPacket answer;
    answer.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));

    const auto batch = ko::koIMSReadBatchGetDiffMsgsAnswer(answer).first;
    if (batch->contactMsgArray)
        for (const auto& chat : *batch->contactMsgArray)
            if (chat->real_count > chat->MsgsArray.size()) std::abort();
    ko::koIMSReadMsgCalendarAnswer(answer);
    ko::koIMSReadContactStatusAnswer(answer);
    ko::koIMSReadFriendsListChangeAnswer(answer);
    ko::koIMSReadLatestContactsChangeAnswer(answer, 0);
    ko::koIMSReadOpListAnswer(answer);
    ko::KoIMSConversationItem::getMsgIDsFromStringValue(body);
    ko::KOIMSContactModule::readQueryAnswer(answer);
    ko::KOIMSContactModule::readOnlineListAnswer(answer);
    ko::KOIMSContactModule::readQueryOnlineAnswer(answer);
    ko::KOIMSContactModule::readDeviceAnswer(answer, "here");
    ko::KOIMSSecurityModule::readVerifyAnswer(answer);

    const auto [endpoints, error] = ko::KOIMSKoDNSModule::decodeEndpointBody(body);
    if (endpoints.has_value() == static_cast<bool>(error)) std::abort();
    if (endpoints && !endpoints->contains("updateTime")) std::abort();
    return 0;
}

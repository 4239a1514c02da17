// The shared pieces of the envelope-to-text handlers. The name tables are
// constant arrays indexed by enumeration value: nothing is built at start-up,
// and a value without a name is found by its null entry or by the bound.
#include "IMProtocol/receive/Pb2XmppUtil.h"

#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include <array>
#include <charconv>

namespace kocore {
namespace {

template <typename T>
std::string decimal(T value) {
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

constexpr std::array<const char*, 37> kUserFieldTypes = {
    nullptr,
    "zantoid",
    "nickname",
    "personal_comment",
    "head",
    "friendly_level",
    "info_open_level",
    "name",
    "sex",
    "birthday",
    "email",
    "personal_desc",
    "frequency_sort",
    "psp_msg_count",
    "vitality",
    "wealth",
    "sns_visible",
    "key",
    "phone",
    "visible",
    "tmsg_policy",
    "push_quesk_answer_switch",
    "push_quesk_question_switch",
    "push_quesk_setbestanswer_switch",
    "push_velmo_goodeditor_switch",
    "push_space_addfriend_switch",
    "push_space_leavemessage_switch",
    "push_space_blogremark_switch",
    "personal_comment_bind_ipelmo_switch",
    "push_quesk_class1_ask_switch",
    "push_quesk_class2_promotion_switch",
    "push_quesk_class3_team_switch",
    "push_quesk_class4_personal_switch",
    "push_app_switch",
    "zantoer_info",
    "email_fixed",
    "account_type",
};

constexpr std::array<const char*, 8> kUserDataFieldTypes = {
    nullptr,
    "voice",
    "latest",
    "roaming.switcher",
    "roaming.time",
    "multi.online.switcher",
    "multi.online.time",
    "group.assistant.switcher",
};

constexpr std::array<const char*, 30> kContactFieldTypes = {
    nullptr,
    "status",
    "zantoid",
    "personal_comment",
    "nickname",
    "head",
    "camera",
    "friendly_level",
    "name",
    "homepage",
    "birthday",
    "personal_desc",
    "info_open_level",
    "email",
    "sex",
    "music",
    "phone",
    "cli_type",
    "cli_ver",
    "psp_status",
    "vitality",
    "zantoer_info",
    "staff_detail",
    "email_fixed",
    "account_type",
    "friend_relation",
    "show_name_type",
    "resource",
    "friendee_relation",
    "corp_relation",
};

}  // namespace

constexpr Pb2XmppNameTable pb2xmpp_user_field_type_map{kUserFieldTypes};
constexpr Pb2XmppNameTable pb2xmpp_user_data_field_type_map{kUserDataFieldTypes};
constexpr Pb2XmppNameTable pb2xmpp_contact_field_type_map{kContactFieldTypes};

std::string value_to_string(uint32_t value) {
    return decimal(value);
}

std::string value_to_string(uint64_t value) {
    return decimal(value);
}

std::string value_to_string(int32_t value) {
    return decimal(value);
}

std::string header_safe_value(std::string_view value) {
    std::string safe(value);
    for (char& c : safe) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return safe;
}

void set_text_param(IMPacketHeader& header, const std::string& name, std::string_view value) {
    header.setParam(name, header_safe_value(value));
}

void set_text_body_params(IMPacketHeader& header, const std::string& body) {
    if (body.empty()) return;
    header.setParam("content-type", "text");
    header.setParam("content-length", static_cast<uint64_t>(body.size()));
}

void set_binary_body_params(IMPacketHeader& header, const std::string& body) {
    if (body.empty()) return;
    header.setParam("content-type", "binary");
    header.setParam("content-length", static_cast<uint64_t>(body.size()));
}

void restore_raw_line_breaks(std::string& body) {
    // The three references cannot overlap, and the characters put in their
    // place start no new one, so one pass equals three passes in turn.
    static constexpr std::string_view kPrefix = "&#x0";
    std::size_t from = body.find(kPrefix);
    if (from == std::string::npos) return;
    std::string out;
    out.reserve(body.size());
    out.append(body, 0, from);
    while (from < body.size()) {
        const std::size_t hit = body.find(kPrefix, from);
        if (hit == std::string::npos || hit + 6 > body.size() || body[hit + 5] != ';') {
            const std::size_t end = hit == std::string::npos || hit + 6 > body.size() ? body.size() : hit + 1;
            out.append(body, from, end - from);
            from = end;
            continue;
        }
        out.append(body, from, hit - from);
        switch (body[hit + 4]) {
            case 'A':
                out += '\n';
                break;
            case '9':
                out += '\t';
                break;
            case 'D':
                out += '\r';
                break;
            default:
                out.append(body, hit, 6);
                break;
        }
        from = hit + 6;
    }
    body = std::move(out);
}

int join_field_names(std::span<const int> values, const Pb2XmppNameTable& table, std::string& out) {
    std::string joined;
    for (const int value : values) {
        const char* name = table.find(value);
        if (!name) return kPb2XmppUnknownName;
        if (!joined.empty()) joined += ';';
        joined += name;
    }
    out = std::move(joined);
    return kPb2XmppOk;
}

}  // namespace kocore

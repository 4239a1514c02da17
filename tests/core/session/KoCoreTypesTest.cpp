// Checks of the boundary records that a typo would break silently: values the
// application and the server rely on, and layouts the core fills blindly.
#include "KoCoreTypes.h"

#include "support/RecordingCallbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

namespace {

using namespace kocore;

static_assert(LS_UNLOGIN == 0 && LS_LOGGEDIN == 1 && LS_RETRYING == 2 && LS_RETRYCOUNTING == 3 &&
              LS_OFFLINE == 4 && LS_NULL == 5 && LS_LOGGING == 6);
static_assert(NETWORK_CONNECTED == 0 && NETWORK_DISCONNECTED == 1);
static_assert(MDT_IM_SERVER == 0 && MDT_PUBLIC_ACCOUNT == 1 && MDT_BATCH == 2 && MDT_IM_SERVER_SUB2 == 3 &&
              MDT_USER_KEY == 10);
static_assert(sizeof(_MessageDestinationType) == 4);
static_assert(LICT_DEFAULT == 2 && LICT_DESKTOP == 3);
static_assert(KOCORE_EVT_HEARTBEAT_ANSWER == 1000005 && KOCORE_EVT_PUBLIC_LOGIN_OK == 1000006 &&
              KOCORE_EVT_PUBLIC_LOGIN_FAILED == 1000007 && KOCORE_EVT_DNS_LOOKUP == 1000009 &&
              KOCORE_EVT_SEND_FAILED == 1000010 && KOCORE_EVT_USER_KEY_CHANGED == 1000020);
static_assert(KOCORE_LOGIN_CONNECTION_FAILED == 100001 && KOCORE_LOGIN_ANSWER_TIMEOUT == 16777722 &&
              KOCORE_LOGIN_VERIFY_TIMEOUT == 20121107);
static_assert(KOCORE_LOGIN_OK == 200 && KOCORE_LOGIN_SERVER_402 == 402 &&
              KOCORE_LOGIN_VERIFY_CODE_405 == 405 && KOCORE_LOGIN_VERIFY_CODE_410 == 410 &&
              KOCORE_LOGIN_VERIFY_CODE_411 == 411 && KOCORE_LOGIN_ACCOUNT_CONFLICT == 441 &&
              KOCORE_LOGIN_SECOND_VERIFY == 487);

// Fixed widths the records promise.
static_assert(sizeof(_DirectMessage_T::length) == 4);
static_assert(sizeof(_LoginInfo_T::auto_login) == 1);
static_assert(sizeof(_LoginInfoExt_T::cache_port) == 2 && sizeof(_LoginResult_T::port) == 2 &&
              sizeof(_LoginAckExtension_T::cache_port) == 2);
static_assert(sizeof(_LoginResult_T::logid) == 8 && sizeof(_KickoutNotify_T::logid) == 8);
static_assert(std::is_standard_layout_v<_LoginInfo_T> && std::is_standard_layout_v<_LoginInfoExt_T> &&
              std::is_standard_layout_v<_LoginResult_T> && std::is_standard_layout_v<_LoginAckExtension_T>);

// risk_params: 31 texts and nothing else, so zero-filling clears every field.
static_assert(sizeof(risk_params) == 31 * sizeof(const char*));
static_assert(std::is_trivial_v<risk_params> && std::is_standard_layout_v<risk_params>);

TEST(KoCoreTypesTest, RiskParamsFieldsLieInTheLoginRequestOrder) {
    risk_params params;
    std::memset(&params, 0, sizeof params);
    const auto& fields = kotest::RecordingEvtCallback::allRiskFields();
    auto* slots = reinterpret_cast<const char**>(&params);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(&(params.*fields[i]), &slots[i]) << "field " << i;
        EXPECT_EQ(params.*fields[i], nullptr) << "field " << i;
    }
}

TEST(KoCoreTypesTest, DefaultRecordsReadAsEmpty) {
    const _LoginInfo_T info;
    EXPECT_EQ(info.account, nullptr);
    EXPECT_EQ(info.v_code, nullptr);
    EXPECT_EQ(info.ext, nullptr);
    EXPECT_EQ(info.auto_login, 0);
    const _LoginResult_T result;
    EXPECT_EQ(result.v_code, nullptr);
    EXPECT_EQ(result.kickout, nullptr);
    EXPECT_EQ(result.ext, nullptr);
    EXPECT_EQ(result.logid, 0);
}

}  // namespace

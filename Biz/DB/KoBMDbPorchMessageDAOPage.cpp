// History pages and searches of a chat. A page counts messages, not rows: the
// parts of a split message share one base id and always come together, so a
// page that meets a split part is read again as "the first `count` distinct
// base ids, then every row between the first and the last of them".
#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

using Arguments = std::vector<KoSqlValue>;

constexpr const char* kMessagePageVisible = "STATUS != 4 and DELETEFLAG = 0";

void messagePageAppend(Arguments& to, const Arguments& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The sender and forward-limit conditions of a multi-dimensional search.
void messagePageMultiDim(const KoBMDbPorchMessageDAO::Json& condition, std::string& sql,
                         Arguments& arguments) {
    if (!condition.is_object()) return;
    const auto number = [&](const char* key) -> std::int64_t {
        const auto found = condition.find(key);
        return found != condition.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
    };
    if (const auto sender = number("senderImid"); sender > 0) {
        sql += " and FROM_CHAR = ?";
        arguments.emplace_back(sender);
    }
    const auto forward = condition.find("isForward");
    if (forward != condition.end() && forward->is_boolean() && forward->get<bool>()) {
        if (const auto limit = number("limitBaseMsgId"); limit > 0) {
            sql += " and S_BASEMSGID >= ?";
            arguments.emplace_back(limit);
        }
    }
}

// The bound on S_BASEMSGID: `above` asks for larger ids than `bound`.
void messagePageBound(std::uint64_t bound, bool above, bool inclusive, std::string& sql,
                      Arguments& arguments) {
    if (bound == 0) return;
    sql += std::string(" and S_BASEMSGID ") + (above ? ">" : "<") + (inclusive ? "=" : "") + " ?";
    arguments.emplace_back(bound);
}

std::string messagePageIds(const KoBMDbPorchMessageDAO::MessageList& messages) {
    std::string ids;
    for (const auto& message : messages)
        ids += std::to_string(message.s_basemsgid) + "|" + std::to_string(message.s_msgid2) + ",";
    return ids;
}

}  // namespace

struct KoBMDbPorchMessageDAO::PageStatements {
    std::string firstWhere;  // the plain page
    Arguments firstArguments;
    std::string groupWhere;  // the distinct base ids when a split part turned up
    Arguments groupArguments;
    std::string rangeWhere;  // the rows between the first and last base id
    Arguments rangeArguments;
    bool ascending = false;
    std::int64_t limit = -1;  // below 0: none
};

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::runPage(std::int32_t chatType,
                                                                  std::int64_t characterId, const char* name,
                                                                  const PageStatements& statements,
                                                                  Error* error) {
    MessageList result;
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return result;
    const std::string order = statements.ascending ? " asc" : " desc";
    const std::string limit = statements.limit >= 0 ? " limit " + std::to_string(statements.limit) : "";
    m_porch->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            KO_LOG(LogHelper::kInfo, "getLocalMessageListByChatType stage4");
            // Runs one statement; false (with the failure handled) when it failed.
            auto run = [&](const std::string& sql, const Arguments& arguments,
                           const std::function<void(const KoSqlResultSet&)>& onRow) {
                auto rows = db->executeQuery(sql, arguments);
                if (rows) {
                    while (rows->next()) onRow(*rows);
                    rows->close();
                }
                if (db->lastErrorCode() == 0) return true;
                const auto failure = db->lastError();
                if (error) *error = failure;
                KO_LOG(LogHelper::kInfo, std::string(name) + " error=" + failure.describe());
                processCorruptMessageTable(characterId, chatType, db, failure);
                result.clear();
                return false;
            };
            const auto first = "select * from " + *table + " where " + statements.firstWhere +
                               " order by S_BASEMSGID" + order + limit;
            KO_LOG(LogHelper::kInfo, "check消息 in db with sql: " + first);
            bool split = false;
            if (!run(first, statements.firstArguments, [&](const KoSqlResultSet& row) {
                    if (split) return;
                    result.push_back(messageFromDatabaseResult(row));
                    split = result.back().subId != 0 || result.back().nextSubId != 0;
                }))
                return;
            if (!split) {
                KO_LOG(LogHelper::kInfo, "check消息 in db: count=" + std::to_string(result.size()) +
                                             " s_basemsgid=(" + messagePageIds(result) + ")");
                return;
            }
            result.clear();
            // The distinct base ids in the page's order. "select distinct"
            // rather than "group by": with a descending order this SQLite
            // sorts a grouped query in a temporary tree, reading every row
            // below the bound instead of walking the index for `count` ids.
            const auto group = "select distinct S_BASEMSGID from " + *table + " where " +
                               statements.groupWhere + " order by S_BASEMSGID" + order + limit;
            KO_LOG(LogHelper::kInfo, "check分片消息1 in db with sql: " + group);
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            bool any = false;
            if (!run(group, statements.groupArguments, [&](const KoSqlResultSet& row) {
                    b = row.uint64At(0);
                    if (!any) a = b;
                    any = true;
                }))
                return;
            const auto range = "select * from " + *table + " where " + statements.rangeWhere +
                               " and S_BASEMSGID between ? and ? order by S_BASEMSGID" + order +
                               ", SUB_ID asc";
            KO_LOG(LogHelper::kInfo, "check分片消息2 in db with sql: " + range);
            auto arguments = statements.rangeArguments;
            arguments.emplace_back(std::min(a, b));
            arguments.emplace_back(std::max(a, b));
            if (!run(range, arguments,
                     [&](const KoSqlResultSet& row) { result.push_back(messageFromDatabaseResult(row)); }))
                return;
            KO_LOG(LogHelper::kInfo, "check分片消息完毕");
        },
        error);
    return result;
}

std::optional<KoBMDbPorchMessageDAO::MessageList> KoBMDbPorchMessageDAO::getLocalMessageListByChatType(
    std::int32_t chatType, std::int64_t characterId, const PageQuery& query, Error* error) {
    if (chatType == 1) return std::nullopt;
    KO_LOG(LogHelper::kInfo, "getLocalMessageListByChatType stage3");
    // Conditions every statement shares: visible, system messages as asked.
    std::string common = kMessagePageVisible;
    if (!query.isRetSysMsg) common += " and FROM_CHAR != 0";
    std::string bound;
    Arguments boundArguments;
    messagePageBound(query.beforeSbaseMsgId, query.dataDirect, query.isClosed, bound, boundArguments);
    std::string search;
    Arguments searchArguments;
    messagePageMultiDim(query.multiDimSearchCondition, search, searchArguments);

    PageStatements statements;
    statements.ascending = query.dataDirect;
    statements.limit = query.count;
    statements.firstWhere = common;
    if (query.isCancel) statements.firstWhere += " and RESERVEINT64 != 1";
    if (!query.isRetSendingMsg) statements.firstWhere += " and STATUS != 1";
    statements.firstWhere += bound;
    statements.firstArguments = boundArguments;
    if (query.dataDirect) {
        statements.firstWhere += " and S_BASEMSGID < ?";
        statements.firstArguments.emplace_back(kForwardPageLimit);
    }
    statements.firstWhere += search;
    messagePageAppend(statements.firstArguments, searchArguments);

    statements.groupWhere = common + search + bound;
    statements.groupArguments = searchArguments;
    messagePageAppend(statements.groupArguments, boundArguments);
    statements.rangeWhere = common + search;
    statements.rangeArguments = searchArguments;
    return runPage(chatType, characterId, "getLocalMessageListByChatType", statements, error);
}

std::optional<KoBMDbPorchMessageDAO::MessageList> KoBMDbPorchMessageDAO::getLocalMessageListByChatType(
    std::int32_t chatType, std::int64_t characterId, std::uint64_t beforeSbaseMsgId, std::int64_t count,
    bool dataDirect, Error* error) {
    PageQuery query;
    query.beforeSbaseMsgId = beforeSbaseMsgId;
    query.count = count;
    query.dataDirect = dataDirect;
    return getLocalMessageListByChatType(chatType, characterId, query, error);
}

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::searchLocalMessageListByChatType(
    std::int32_t chatType, std::int64_t characterId, const SearchQuery& query, Error* error) {
    std::string common = kMessagePageVisible;
    if (!query.isRetSysMsg) common += " and FROM_CHAR != 0";
    std::string conditions;  // text and multi-dimensional conditions
    Arguments conditionArguments;
    if (!query.searchText.empty()) {
        conditions += " and MSGTEXT like ? escape '/'";
        conditionArguments.emplace_back(likePattern(query.searchText));
    }
    messagePageMultiDim(query.multiDimSearchCondition, conditions, conditionArguments);
    std::string bounds;
    Arguments boundArguments;
    messagePageBound(query.startId, true, query.isClosed, bounds, boundArguments);
    messagePageBound(query.endid, false, query.isClosed, bounds, boundArguments);

    PageStatements statements;
    statements.ascending = query.dataDirect;
    statements.limit = query.count > 0 ? query.count : -1;
    statements.firstWhere =
        common + (query.isFilterCancel ? " and RESERVEINT64 != 1" : "") + bounds + conditions;
    statements.firstArguments = boundArguments;
    messagePageAppend(statements.firstArguments, conditionArguments);
    statements.groupWhere = common + bounds + conditions;
    statements.groupArguments = statements.firstArguments;
    statements.rangeWhere = common + conditions;
    statements.rangeArguments = conditionArguments;
    return runPage(chatType, characterId, "searchLocalMessageListByChatType", statements, error);
}

std::optional<KoBMDbPorchMessageDAO::MessageList> KoBMDbPorchMessageDAO::getLocalMessageListByChatType(
    std::int32_t chatType, std::int64_t characterId, const std::string& searchText, std::int64_t count,
    Error* error) {
    if (chatType == 1) return std::nullopt;
    // The typed text matches literally: "%" and "_" are escaped, not wildcards.
    return readMessages(
        chatType, characterId, "getLocalMessageListByChatType",
        [](const std::string& t) {
            return "select * from " + t + " where " + kMessagePageVisible +
                   " and MSGTEXT like ? escape '/' order by S_BASEMSGID desc limit ?";
        },
        {likePattern(searchText), count}, error);
}

}  // namespace ko

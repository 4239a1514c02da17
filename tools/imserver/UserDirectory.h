// UserDirectory: which connection of the loopback IM server is which user and
// device. The login responder adds an entry when it answers a login with 200;
// a connection's entry goes when the connection closes or logs out.
// Responders that push to a user ("msg_notify" to the recipient, "msg_sync"
// to the sender's other devices, "list_change", file notices) look the
// user's connections up here and send with ImServer::sendTo.
//
//   for (const auto& entry : server.users().connectionsOf(uid))
//       if (entry.connection != connection.id()) server.sendTo(entry.connection, packet);
//
// A change listener (one; the contact responder installs it to push
// "multi_client_notify") hears every login added and every entry removed,
// after the directory has changed and outside its lock.
//
// Thread affinity: every member is safe from any thread; the listener runs
// on the thread that made the change (a connection's strand).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ko::imserver {

struct DirectoryEntry {
    int connection = 0;
    std::string uid;      // the account's imid
    std::string account;  // the login name
    std::string device;   // the login's "device_id" (else "device"); may be empty
};

class UserDirectory {
public:
    // `added`: the entry's login was added (or replaced); else it was removed.
    using ChangeListener = std::function<void(const DirectoryEntry& entry, bool added)>;

    // Replaces the listener (empty: none).
    void setChangeListener(ChangeListener listener);
    // Adds or replaces the entry of `entry.connection`.
    void add(DirectoryEntry entry);
    // Forgets the connection; nothing when it has no entry.
    void remove(int connection);
    // The entry of a connection; none before its login succeeded.
    std::optional<DirectoryEntry> userOf(int connection) const;
    // Every logged-in connection of `uid`, oldest login first.
    std::vector<DirectoryEntry> connectionsOf(const std::string& uid) const;
    // Every entry, by connection id.
    std::vector<DirectoryEntry> entries() const;

private:
    ChangeListener listener() const;

    mutable std::mutex m_mutex;
    ChangeListener m_listener;
    std::map<int, DirectoryEntry> m_byConnection;
    std::map<int, long long> m_order;  // connection -> order of its login
    long long m_next = 0;
};

}  // namespace ko::imserver

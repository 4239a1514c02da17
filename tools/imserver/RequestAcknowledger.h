// RequestAcknowledger: the loopback IM server's answer to any request no
// responder of its own takes: code 200 with the request's command, version,
// method and sequence number, and no body, so a client waiting on the answer
// to its sequence number sees one.
//
//   server.setFallbackResponder(requestAcknowledger());
#pragma once

#include "ImServer.h"

namespace ko::imserver {

// Answers packets of type R only; notifications, answers and packets that do
// not parse (protocol-buffer envelopes among them) go unanswered. Runs on the
// server's I/O thread like every responder.
ImServer::Responder requestAcknowledger();

// Takes every packet of the word it is set for and answers none of them, so a
// client's request of that word runs into its time-out:
//   server.setResponder("silent", unansweredResponder());
ImServer::Responder unansweredResponder();

}  // namespace ko::imserver

#pragma once
// The status codes of the socket layer, kept by every socket handle and implementation object.
// LSocket::StatusText gives each its fixed text. The Winsock implementation sets only None,
// OutOfMemory, Timeout, Invalid, General, NotSupported, NotConnected, Shutdown and Busy; the
// handle sets NoSocket, InvalidType, InvalidProtocol and OutOfMemory.

enum class LSocketStatus : int {
  None = 0,
  NoSocket = 1,
  InvalidType = 2,
  InvalidProtocol = 3,
  OutOfMemory = 4,
  Timeout = 5,
  Invalid = 6,
  General = 7,
  AddressInUse = 8,
  Unreachable = 9,
  NotSupported = 10,
  BrokenPipe = 11,
  NotConnected = 12,
  Reset = 13,
  Refused = 14,
  Aborted = 15,
  Shutdown = 16,
  ReceiveTimeout = 17,
  Busy = 18,
  Unknown = 19,
};

// Protocol numbers LSocket::Create takes.
constexpr int kSocketProtocolTcp = 6;
constexpr int kSocketProtocolUdp = 17;

// Flags of Send and SendTo.
enum SocketSendFlags : int {
  kSendFlushPush = 0x1,         // flush now with TCP_NODELAY on
  kSendRequestPush = 0x2,       // the 10 ms task flushes with push
  kSendFlushNoPush = 0x4,       // flush now with TCP_NODELAY off
  kSendRequestNoPush = 0x8,     // the 10 ms task flushes without push
  kSendIfBufferEmpty = 0x1000,  // queue nothing while data is waiting
  kSendDatagramAlternate = 0x2000, // accepted on datagrams; no effect
  kSendDatagramReserved = 0x4000,  // accepted on datagrams; no effect
};

// The IPv4 broadcast address (host order).
constexpr unsigned kIpBroadcast = 0xFFFFFFFFu;

// TCP connections over WinSock 1.1 that never block the frame loop: sockets
// are non-blocking and report their events as window messages to a hidden
// child window, "WinSockProc"; the events are handled when its messages are
// pumped (every network operation and ProcessMessage do). Buffered
// connections frame and buffer both ways through the rings of
// ring_buffer.h and the state machines of framing.h; direct connections pass
// bytes straight to and from the socket.
#include <winsock.h>
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../Vexlo.h"
#include "../core/main_window.h"
#include "../graph/handle_table.h"
#include "framing.h"
#include "network.h"
#include "ring_buffer.h"

namespace {

const int kConnectionCount = 64;           // records 0-63 are connections
const int kListenIndex = kConnectionCount; // record 64 is the listening socket
const int kRecordCount = kConnectionCount + 1;
const int kDefaultPort = 10001;
const int kDefaultConnectTimeout = 2000;
const int kCloseWaitMs = 1000;
// Bytes one receive step takes from a socket at most, so that a peer that
// sends without pause cannot keep one event busy; the socket reports the
// rest as a new event.
const int kReceiveStepBytes = 1024 * 1024;
// Bytes the read events handled between two pumps take at most, all
// connections together: a peer that floods faster than the program reads
// (and the growth of its ring into fresh memory) costs a frame a few
// milliseconds, not the whole hold at once. A read event past it is kept
// for the next pump, since the socket posts none until it is read.
const int kPumpReceiveBytes = 1024 * 1024;
// Bytes one send step gives the sockets at most, and the bytes the sends
// between two pumps give them at most, all connections together: the same
// bound for a program that queues many megabytes to a peer that reads fast.
const int kSendStepBytes = 1024 * 1024;
const int kPumpSendBytes = 1024 * 1024;
// Messages one pump dispatches at most (a guard: each handled event can
// make the socket post the next one).
const int kPumpMessageLimit = 256;
// Payload bytes that go out in one send with their frame's length at most.
const int kSendJoinBytes = 64 * 1024;
const char kWindowClass[] = "WinSockProc";
// Connections the system completes before the program accepts them
// (WinSock 1.1's SOMAXCONN is 5: a burst of peers would wait for retries).
const int kListenBacklog = kConnectionCount;

struct SocketRecord {
    int inUse;
    int failed;          // a receive buffer could not be allocated
    int connected;
    int disconnectSeen;  // the program asked for the state and found it down
    int openedByConnect;
    int openedByAccept;
    int buffered;
    int autoClose;
    int checkNumber;
    SOCKET socket;
    ReceiveFraming receive;
    RingBuffer receiveRing;
    RingBuffer sendRing;
    SendFraming send;
    unsigned char peerAddress[4];
    int peerPort;          // network byte order
    int connectError;      // error code of a failed connect notification
    int receiveWanted;     // size of the last NetworkRecv that found too few bytes
    int receiveDrained;    // the last recv emptied the socket; cleared by its next read event
    int receiveDeferred;   // a read event came when the pump's budget was spent
    int peerEnded;         // the close notification came; bytes may still wait in the socket
    int sendBlocked;       // the last send found the socket full; cleared by its next write event
    int sendDeferred;      // bytes wait and the socket has room, but the pump's budget was spent
};

struct NetworkState {
    int networkStarted;
    int socketRecordCount;
    int nextCheckNumber;
    unsigned char localAddress[4];
    int connectTimeout;
    HWND networkParentWindow;
    HWND networkWindow;
    int bufferedModeOff;
    int autoCloseOff;
    int receiveBufferBytes; // SO_RCVBUF of new connections; 0 keeps the system's
    int networkWindowGone;
    int pumpReceiveLeft;    // what read events may still take until the next pump
    int pumpSendLeft;       // what send steps may still give until the next pump
    SocketRecord records[kRecordCount];
    // Handles of accepted connections not yet handed to the program.
    int accepted[kConnectionCount];
    int acceptedCount;
};

NetworkState g_net;
// A frame's length and its first payload bytes, for one send (the sends of
// all connections run one after another).
uint8_t g_sendJoin[FRAME_HEADER_SIZE + kSendJoinBytes];

int NetworkLog(const char *format, ...)
{
    int error = WSAGetLastError(); // before any call that could change it
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return AddAppLogFormat("ネットワークログ。%s[%d]", text, error);
}

int HandleOf(int index) { return MakeHandle(HANDLE_KIND_NETWORK, g_net.records[index].checkNumber, index); }

// The connection record of a valid handle (never the listening record).
SocketRecord *FindRecord(int handle)
{
    if (!g_net.networkStarted || handle < 0 || HandleKindOf(handle) != HANDLE_KIND_NETWORK) return nullptr;
    int index = HandleIndexOf(handle);
    if (index >= kConnectionCount) return nullptr;
    SocketRecord &record = g_net.records[index];
    if (!record.inUse || record.checkNumber != HandleCheckOf(handle)) return nullptr;
    return &record;
}

int TakeCheckNumber()
{
    int check = g_net.nextCheckNumber;
    g_net.nextCheckNumber = check + 1 >= HANDLE_CHECK_LIMIT ? 0 : check + 1;
    return check;
}

int Larger(int a, int b) { return a > b ? a : b; }
int Smaller(int a, int b) { return a < b ? a : b; }

// The peer's end has been reached: every byte it sent is in the ring.
void SeePeerEnd(SocketRecord &record)
{
    record.peerEnded = 0;
    record.connected = 0;
    record.disconnectSeen = 0;
}

// A peer that sent a negative frame length cannot be followed any further:
// the connection ends as if the peer had closed it, and what arrived before
// stays readable.
void EndBrokenStream(SocketRecord &record)
{
    AddAppLog("不正なフレーム長を受信したため接続を切断しました\n");
    shutdown(record.socket, 2);
    SeePeerEnd(record);
}

// Receives what is waiting into the receive ring: each recv takes what the
// socket holds, frame lengths and payload together, and the framing takes
// the lengths out in place. After the close notification it goes on until
// recv finds the end, which is when the connection is seen down: the bytes
// the peer sent before its close are all readable by then, and taking them
// is spread over frames like any other receive.
int ReceiveStep(SocketRecord &record, int budget = kReceiveStepBytes)
{
    if (!record.buffered) return 0;
    if (record.failed) return -1;
    if (record.receive.broken) return 0; // nothing more is taken after a bad length
    // The last recv found the socket empty: its next read event tells when
    // more has come (a recv now would only find nothing, at the cost of a
    // round trip to the system).
    if (record.receiveDrained && !record.peerEnded) return 0;
    int hold = Larger(NETWORK_RECEIVE_HOLD, record.receiveWanted);
    while (record.receiveRing.used < hold && budget > 0) {
        // Below the hold a recv takes what fits (the ring grows a block at a
        // time), so that a ring just under the hold is refilled in one call.
        ReceiveTarget target;
        FrameResult plan = PlanFrameReceive(&record.receive, &record.receiveRing, budget, &target);
        if (plan == FRAME_NO_MEMORY) {
            record.failed = 1;
            return -1;
        }
        if (plan != FRAME_OK) break;
        int n = recv(record.socket, reinterpret_cast<char *>(target.bytes), target.length, 0);
        if (n <= 0) {
            // Nothing waiting, the end, or an error (a reset): after the close
            // notification each of them means the peer's bytes are all in.
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) record.receiveDrained = 1;
            if (record.peerEnded) SeePeerEnd(record);
            break;
        }
        FrameResult commit = CommitFrameReceive(&record.receive, &record.receiveRing, n, nullptr);
        if (commit == FRAME_BAD_LENGTH) {
            EndBrokenStream(record);
            return 0;
        }
        if (commit != FRAME_OK) break;
        budget -= n;
        if (n < target.length && !record.peerEnded) {
            record.receiveDrained = 1; // everything waiting was taken
            break;
        }
    }
    return 0;
}

// The receive step of a read event, within what the pump's budget has left;
// with nothing left the event waits for the next pump.
void EventReceiveStep(SocketRecord &record)
{
    record.receiveDrained = 0;
    if (g_net.pumpReceiveLeft <= 0) {
        record.receiveDeferred = 1;
        return;
    }
    record.receiveDeferred = 0;
    int before = record.receiveRing.used;
    ReceiveStep(record, Smaller(kReceiveStepBytes, g_net.pumpReceiveLeft));
    g_net.pumpReceiveLeft -= Larger(0, record.receiveRing.used - before);
}

// Sends from the send ring until the socket would block, nothing is left
// or about `budget` bytes have gone; the bytes sent. A send that takes
// only part of its bytes is followed by another: the socket's write event
// comes again only after a send has failed for want of room, and that
// event is what resumes the sending.
int SendStep(SocketRecord &record, int budget = kSendStepBytes)
{
    if (!record.buffered) return 0;
    // The last send found the socket full: its write event tells when there
    // is room again (a send now would only fail, at the cost of a round trip
    // to the system).
    if (record.sendBlocked) return 0;
    int sent = 0;
    SendTarget target;
    while (sent < budget && PlanFrameSend(&record.send, &record.sendRing, &target)) {
        // A new frame's length goes out with the frame's first bytes in one
        // send (copied together; WinSock 1.1 has no gathering send), instead
        // of a send of 4 bytes of its own.
        bool newFrame = record.send.sendFrameLeft == 0 && record.send.sendHeaderLeft == 0;
        int payload = 0;
        if (newFrame) {
            RingRegion data = GetRingDataRegion(&record.sendRing);
            payload = Smaller(data.length, kSendJoinBytes);
            std::memcpy(g_sendJoin, target.bytes, FRAME_HEADER_SIZE);
            std::memcpy(g_sendJoin + FRAME_HEADER_SIZE, data.bytes, static_cast<size_t>(payload));
            target = SendTarget{g_sendJoin, FRAME_HEADER_SIZE + payload};
        }
        int n = send(record.socket, reinterpret_cast<const char *>(target.bytes), target.length, 0);
        if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) record.sendBlocked = 1;
        if (n <= 0) break; // would block, or an error
        if (newFrame && n > FRAME_HEADER_SIZE) {
            CommitFrameSend(&record.send, &record.sendRing, FRAME_HEADER_SIZE);
            CommitFrameSend(&record.send, &record.sendRing, n - FRAME_HEADER_SIZE);
        } else {
            CommitFrameSend(&record.send, &record.sendRing, n);
        }
        sent += n;
    }
    return sent;
}

bool HasBytesToSend(const SocketRecord &record)
{
    return record.sendRing.used > 0 || record.send.sendHeaderLeft > 0;
}

// The send step of a write event or of NetworkSend, within what the pump's
// budget has left. Bytes left over while the socket still has room get no
// write event of their own: the next pump goes on with them.
void EventSendStep(SocketRecord &record)
{
    if (g_net.pumpSendLeft > 0)
        g_net.pumpSendLeft -= SendStep(record, Smaller(kSendStepBytes, g_net.pumpSendLeft));
    record.sendDeferred = HasBytesToSend(record) && !record.sendBlocked;
}

// Dispatches the socket notifications waiting for the network window.
void DispatchSocketMessages()
{
    if (g_net.networkWindow == nullptr) return;
    MSG msg;
    while (PeekMessageA(&msg, g_net.networkWindow, WM_VEXLO_SOCKET, WM_VEXLO_SOCKET, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Stops a socket's notifications, handles those already posted (they name
// the socket, whose number the system may give to a later socket) and
// closes it.
void CloseSocketQuietly(SOCKET socket)
{
    if (socket == INVALID_SOCKET) return;
    if (g_net.networkWindow != nullptr) {
        WSAAsyncSelect(socket, g_net.networkWindow, 0, 0);
        DispatchSocketMessages();
    }
    closesocket(socket);
}

// Frees what a record holds; the record becomes free.
void ReleaseRecord(SocketRecord &record)
{
    SOCKET socket = record.socket;
    record.socket = INVALID_SOCKET;
    CloseSocketQuietly(socket);
    FreeRing(&record.receiveRing);
    FreeRing(&record.sendRing);
    std::memset(&record, 0, sizeof record);
    record.socket = INVALID_SOCKET;
    record.disconnectSeen = 1;
}

int FirstFreeRecord()
{
    for (int i = 0; i < kConnectionCount; ++i)
        if (!g_net.records[i].inUse) return i;
    return -1;
}

void SetUpRecord(SocketRecord &record, int connected, int byConnect)
{
    std::memset(&record, 0, sizeof record);
    record.inUse = 1;
    record.connected = connected;
    record.openedByConnect = byConnect;
    record.openedByAccept = !byConnect;
    record.buffered = 1 - g_net.bufferedModeOff;
    record.autoClose = 1 - g_net.autoCloseOff;
    record.socket = INVALID_SOCKET;
    ClearRing(&record.receiveRing);
    ClearRing(&record.sendRing);
}

void QueueAccepted(int handle)
{
    if (g_net.acceptedCount == kConnectionCount) {
        // Drop handles that no longer name a connection to make room.
        int kept = 0;
        for (int i = 0; i < g_net.acceptedCount; ++i)
            if (FindRecord(g_net.accepted[i]) != nullptr) g_net.accepted[kept++] = g_net.accepted[i];
        g_net.acceptedCount = kept;
        if (kept == kConnectionCount) return;
    }
    g_net.accepted[g_net.acceptedCount++] = handle;
}

bool StartIfNeeded()
{
    if (g_net.networkStarted) return true;
    if (GetCloseRequestedFlag()) return false;
    StartNetwork(nullptr);
    return g_net.networkStarted != 0;
}

bool IsValidPort(int port) { return port == -1 || (port >= 0 && port <= 0xFFFF); }

LRESULT CALLBACK NetworkWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        g_net.networkWindowGone = 1;
        break;
    case WM_CLOSE:
        DestroyWindow(window);
        break;
    case WM_VEXLO_SOCKET:
        return OnSocketEvent(window, message, wParam, lParam);
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int StartNetwork(HWND parent)
{
    if (g_net.networkStarted) return 0;
    AddAppLog("ネットワーク関連を初期化します\n");
    IncLogIndent();

    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        AddAppLog("WinSock.DLLが導入されていません\n");
        DecLogIndent();
        return -1;
    }
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        WSACleanup();
        AddAppLog("Winsock.DLLのバージョンが違います\n");
        DecLogIndent();
        return -1;
    }

    std::memset(g_net.localAddress, 0, sizeof g_net.localAddress);
    char hostName[256];
    if (gethostname(hostName, sizeof hostName) == 0) {
        hostName[sizeof hostName - 1] = '\0';
        hostent *host = gethostbyname(hostName);
        if (host != nullptr && host->h_addrtype == AF_INET && host->h_length == 4 && host->h_addr_list[0] != nullptr)
            std::memcpy(g_net.localAddress, host->h_addr_list[0], 4);
    }

    for (SocketRecord &record : g_net.records) {
        std::memset(&record, 0, sizeof record);
        record.socket = INVALID_SOCKET;
    }
    g_net.acceptedCount = 0;
    g_net.socketRecordCount = kConnectionCount;
    g_net.networkStarted = 1;
    g_net.networkParentWindow = parent;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = NetworkWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    windowClass.lpszClassName = kWindowClass;
    // Failures of the window undo the start, so that a later call can try
    // again (the class is unregistered at the end for the same reason).
    if (RegisterClassA(&windowClass) == 0) {
        AddAppLog("ネットワーク処理用の子ウインドウクラスの登録に失敗しました\n");
        g_net.networkStarted = 0;
        WSACleanup();
        DecLogIndent();
        return -1;
    }
    HWND owner = parent != nullptr ? parent : GetMainWindowHandle();
    g_net.networkWindow = CreateWindowExA(WS_EX_TRANSPARENT, kWindowClass, kWindowClass, WS_CHILD | WS_MINIMIZE,
                                          0, 0, 0, 0, owner, nullptr, instance, nullptr);
    if (g_net.networkWindow == nullptr) {
        AddAppLog("ネットワーク処理用の子ウインドウの作成に失敗しました\n");
        UnregisterClassA(kWindowClass, instance);
        g_net.networkStarted = 0;
        WSACleanup();
        DecLogIndent();
        return -1;
    }
    g_net.networkWindowGone = 0;
    DecLogIndent();
    AddAppLog("初期化を完了しました \n");
    return 0;
}

int EndNetwork()
{
    if (!g_net.networkStarted) return 0;
    AddAppLog("ネットワーク関連の終了処理を行います \n");
    // The listening socket goes first: the messages pumped while the
    // connections close could otherwise accept one into a record already
    // passed.
    StopListenNetwork();
    for (int i = 0; i < kConnectionCount; ++i)
        if (g_net.records[i].inUse) CloseNetwork(HandleOf(i));
    if (g_net.networkWindow != nullptr) {
        PostMessageA(g_net.networkWindow, WM_CLOSE, 0, 0);
        MSG msg;
        while (PeekMessageA(&msg, g_net.networkWindow, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!g_net.networkWindowGone && IsWindow(g_net.networkWindow)) DestroyWindow(g_net.networkWindow);
        UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
    }
    std::memset(&g_net, 0, sizeof g_net);
    WSACleanup();
    AddAppLog("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}

int PumpNetworkMessages(int autoClose)
{
    if (!g_net.networkStarted || g_net.networkWindow == nullptr) return 0;
    if (autoClose == 1) {
        for (int i = 0; i < kConnectionCount; ++i) {
            const SocketRecord &record = g_net.records[i];
            if (!record.inUse) continue;
            if ((!record.connected && record.disconnectSeen && record.autoClose) || record.failed)
                CloseNetwork(HandleOf(i));
        }
    }
    g_net.pumpReceiveLeft = kPumpReceiveBytes;
    g_net.pumpSendLeft = kPumpSendBytes;
    for (int i = 0; i < kConnectionCount; ++i) {
        SocketRecord &record = g_net.records[i];
        if (!record.inUse || record.failed) continue;
        if (record.sendDeferred && record.connected) EventSendStep(record);
        if (record.receiveDeferred || record.peerEnded) EventReceiveStep(record);
    }
    MSG msg;
    for (int count = 0; count < kPumpMessageLimit && PeekMessageA(&msg, g_net.networkWindow, 0, 0, PM_REMOVE);
         ++count) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

LRESULT OnSocketEvent(HWND, UINT, WPARAM wParam, LPARAM lParam)
{
    if (!g_net.networkStarted) return 1;
    SOCKET socket = static_cast<SOCKET>(wParam);
    int index = -1;
    for (int i = 0; i < g_net.socketRecordCount && index < 0; ++i)
        if (g_net.records[i].inUse && g_net.records[i].socket == socket) index = i;
    // Only the listening socket's own events go to its record: a late event
    // of a socket closed since names no record and is passed over.
    if (index < 0 && g_net.records[kListenIndex].inUse && g_net.records[kListenIndex].socket == socket)
        index = kListenIndex;
    if (index < 0) return 1;

    SocketRecord &record = g_net.records[index];
    int event = WSAGETSELECTEVENT(lParam);
    int error = WSAGETSELECTERROR(lParam);
    switch (event) {
    case FD_READ:
        EventReceiveStep(record);
        return 1;
    case FD_WRITE:
        record.sendBlocked = 0;
        EventSendStep(record);
        return 1;
    case FD_ACCEPT:
        return AcceptNetWork();
    case FD_CONNECT:
        if (error == 0)
            record.connected = 1;
        else
            record.connectError = error;
        return 1;
    case FD_CLOSE:
        // Bytes that arrived before the close may still wait in the socket:
        // a buffered connection stays up until they are in its ring.
        if (record.buffered && !record.failed && !record.receive.broken) {
            record.peerEnded = 1;
            EventReceiveStep(record);
        } else {
            SeePeerEnd(record);
        }
        return 1;
    default:
        return 1;
    }
}

extern "C" int ResolveHost(const char *name, unsigned char address[4])
{
    if (name == nullptr || address == nullptr) return -1;
    if (!StartIfNeeded()) return -1;
    // A dotted address is its own answer: a reverse lookup of it could fail
    // for an address without a name, or wait for a name server.
    unsigned long dotted = inet_addr(name);
    if (dotted != INADDR_NONE || std::strcmp(name, "255.255.255.255") == 0) {
        std::memcpy(address, &dotted, 4);
        return 0;
    }
    hostent *host = gethostbyname(name);
    if (host == nullptr) return -1;
    if (host->h_addrtype != AF_INET || host->h_length != 4 || host->h_addr_list[0] == nullptr) return -2;
    std::memcpy(address, host->h_addr_list[0], 4);
    return 0;
}

extern "C" int ConnectNetwork(const unsigned char address[4], int port)
{
    if (address == nullptr || !IsValidPort(port)) return -1;
    if (!StartIfNeeded()) return -1;
    PumpNetworkMessages(0);
    int networkPort = htons(static_cast<u_short>(port == -1 ? kDefaultPort : port));

    for (int i = 0; i < kConnectionCount; ++i) {
        const SocketRecord &record = g_net.records[i];
        if (record.inUse && record.connected && record.peerPort == networkPort &&
            std::memcmp(record.peerAddress, address, 4) == 0)
            return HandleOf(i);
    }
    int index = FirstFreeRecord();
    if (index < 0) return AddAppLog("ソケットに空きがありません\n");

    SocketRecord &record = g_net.records[index];
    SetUpRecord(record, 0, 1);
    std::memcpy(record.peerAddress, address, 4);
    record.peerPort = networkPort;

    bool ok = false;
    record.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (record.socket == INVALID_SOCKET) {
        NetworkLog("WINSOCK.DLLが動作していません、ソケットの作成に失敗しました");
    } else if (WSAAsyncSelect(record.socket, g_net.networkWindow, WM_VEXLO_SOCKET,
                              FD_READ | FD_WRITE | FD_CONNECT | FD_CLOSE) == SOCKET_ERROR) {
        NetworkLog("WSAAsyncSelectでエラーが発生しました");
    } else {
        // Set before the connect, so that the window offered to the peer
        // matches it. A refusal only leaves the system's size.
        if (g_net.receiveBufferBytes > 0)
            setsockopt(record.socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&g_net.receiveBufferBytes),
                       sizeof g_net.receiveBufferBytes);
        sockaddr_in peer = {};
        peer.sin_family = AF_INET;
        peer.sin_port = static_cast<u_short>(networkPort);
        std::memcpy(&peer.sin_addr, address, 4);
        if (connect(record.socket, reinterpret_cast<sockaddr *>(&peer), sizeof peer) == SOCKET_ERROR &&
            WSAGetLastError() != WSAEWOULDBLOCK) {
            NetworkLog("%d.%d.%d.%d への接続に失敗しました。\n", address[0], address[1], address[2], address[3]);
        } else {
            if (g_net.connectTimeout == 0) g_net.connectTimeout = kDefaultConnectTimeout;
            int start = GetMilliCount(0);
            // A refused connect is reported at once: no need to wait it out.
            while (!record.connected && record.connectError == 0 && GetMilliCount(0) - start < g_net.connectTimeout) {
                PumpNetworkMessages(0);
                if (!record.connected && record.connectError == 0) Sleep(1);
            }
            if (record.connected) {
                ok = true;
            } else {
                // The log names why: the refusal the notification carried,
                // or the time-out (the last error is still connect's own).
                WSASetLastError(record.connectError != 0 ? record.connectError : WSAETIMEDOUT);
                NetworkLog("%d.%d.%d.%d への接続に失敗しました。\n", address[0], address[1], address[2], address[3]);
            }
        }
    }
    if (!ok) {
        ReleaseRecord(record);
        return -1;
    }
    record.checkNumber = TakeCheckNumber();
    return HandleOf(index);
}

int AcceptNetWork()
{
    if (!g_net.networkStarted || !g_net.records[kListenIndex].inUse) return -1;
    SOCKET listener = g_net.records[kListenIndex].socket;
    int index = FirstFreeRecord();
    if (index < 0) {
        // Accepting and closing at once tells the peer, and lets the next
        // connection be announced (an accept call re-arms that event).
        sockaddr_in peer = {};
        int size = sizeof peer;
        SOCKET refused = accept(listener, reinterpret_cast<sockaddr *>(&peer), &size);
        if (refused != INVALID_SOCKET) closesocket(refused);
        return AddAppLog("空きソケットデータがなかったので accept を拒否しました \n");
    }

    SocketRecord &record = g_net.records[index];
    SetUpRecord(record, 1, 0);
    sockaddr_in peer = {};
    int size = sizeof peer;
    record.socket = accept(listener, reinterpret_cast<sockaddr *>(&peer), &size);
    if (record.socket == INVALID_SOCKET) {
        NetworkLog("acceptに失敗しました");
        ReleaseRecord(record);
        return -1;
    }
    std::memcpy(record.peerAddress, &peer.sin_addr, 4);
    record.peerPort = peer.sin_port;
    if (WSAAsyncSelect(record.socket, g_net.networkWindow, WM_VEXLO_SOCKET, FD_READ | FD_WRITE | FD_CLOSE) ==
        SOCKET_ERROR) {
        NetworkLog("WSAAsyncSelectのエラー in AcceptNetWork");
        ReleaseRecord(record);
        return -1;
    }
    record.checkNumber = TakeCheckNumber();
    QueueAccepted(HandleOf(index));
    return 1;
}

extern "C" int CloseNetwork(int networkHandle)
{
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr) return -1;
    // Waiting only makes sense while the peer is there: a connection that is
    // down or failed closes at once (as the auto-close inside the frame loop
    // does), whatever its rings hold.
    if (record->buffered && record->connected && !record->failed) {
        int start = GetMilliCount(0);
        while (IsFrameIncomplete(&record->receive) && record->connected && !record->failed &&
               GetMilliCount(0) - start < kCloseWaitMs && !IsWindowGone()) {
            ReceiveStep(*record);
            PumpNetworkMessages(0);
            Sleep(1);
        }
        start = GetMilliCount(0);
        while (HasBytesToSend(*record) && record->connected && GetMilliCount(0) - start < kCloseWaitMs &&
               !IsWindowGone()) {
            SendStep(*record);
            PumpNetworkMessages(0);
            if (HasBytesToSend(*record)) Sleep(1);
        }
    }
    ReleaseRecord(*record);
    return 0;
}

// The record behind a receive of size bytes into buffer, with the waiting
// messages handled first (unless the bytes wait already); null when the
// call is refused.
static SocketRecord *RecordForReceive(int networkHandle, void *buffer, int size)
{
    // A buffered connection that holds the bytes already needs no trip to
    // the message queue (a round trip to the system under some hosts); the
    // receive step after the take reads on.
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr || !record->buffered || record->receiveRing.used < size) {
        PumpNetworkMessages(0);
        record = FindRecord(networkHandle);
    }
    if (record == nullptr || record->failed || size < 0 || (buffer == nullptr && size > 0)) return nullptr;
    return record;
}

extern "C" int NetworkRecv(int networkHandle, void *buffer, int size)
{
    SocketRecord *record = RecordForReceive(networkHandle, buffer, size);
    if (record == nullptr) return -1;
    if (!record->buffered) return recv(record->socket, static_cast<char *>(buffer), size, 0);
    // Reading goes on until that many bytes wait, past the usual hold.
    if (record->receiveRing.used < size) record->receiveWanted = Smaller(size, RING_CAPACITY_LIMIT);
    if (ReceiveStep(*record) == -1) return -1;
    if (record->receiveRing.used < size) return -1;
    TakeRing(&record->receiveRing, buffer, size);
    record->receiveWanted = 0;
    ReceiveStep(*record);
    return 0;
}

extern "C" int NetworkRecvPeek(int networkHandle, void *buffer, int size)
{
    SocketRecord *record = RecordForReceive(networkHandle, buffer, size);
    if (record == nullptr) return -1;
    if (!record->buffered) return recv(record->socket, static_cast<char *>(buffer), size, MSG_PEEK);
    if (ReceiveStep(*record) == -1) return -1;
    // Fewer bytes than asked for are not copied: the rest of the buffer
    // would come from outside the waiting bytes.
    return PeekRing(&record->receiveRing, buffer, size);
}

extern "C" int NetworkSend(int networkHandle, const void *data, int size)
{
    PumpNetworkMessages(0);
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr || record->failed || !record->connected || size < 0 || (data == nullptr && size > 0))
        return -1;
    if (!record->buffered) return send(record->socket, static_cast<const char *>(data), size, 0);
    // What the socket takes now leaves room in the queue; otherwise the send
    // after the append moves the queued bytes out in order all the same.
    if (size > NETWORK_SEND_QUEUE_LIMIT - record->sendRing.used) SendStep(*record, NETWORK_SEND_QUEUE_LIMIT);
    if (size > NETWORK_SEND_QUEUE_LIMIT - record->sendRing.used) return -1;
    if (size > 0 && AppendRing(&record->sendRing, data, size) != RING_OK) return -1;
    EventSendStep(*record);
    return 0;
}

extern "C" int NetworkGetConnectedFlag(int networkHandle)
{
    PumpNetworkMessages(0);
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr || record->failed) return -1;
    if (!record->connected && !record->disconnectSeen) record->disconnectSeen = 1;
    return record->connected ? 1 : 0;
}

extern "C" int NetworkGetDataLength(int networkHandle)
{
    PumpNetworkMessages(0);
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr || record->failed) return -1;
    if (record->buffered) return record->receiveRing.used;
    char byte;
    int n = recv(record->socket, &byte, 1, MSG_PEEK);
    return n > 0 ? 1 : n == 0 ? 0 : -1;
}

extern "C" int GetNetworkPeerAddress(int networkHandle, unsigned char address[4], int *port)
{
    SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr) return -1;
    if (address != nullptr) std::memcpy(address, record->peerAddress, 4);
    if (port != nullptr) *port = ntohs(static_cast<u_short>(record->peerPort));
    return 0;
}

extern "C" int SetNetworkBufferedMode(int flag)
{
    g_net.bufferedModeOff = flag ? 0 : 1;
    return 0;
}

extern "C" int GetNetworkBufferedMode(void) { return g_net.bufferedModeOff ? 0 : 1; }

extern "C" int SetNetworkAutoCloseMode(int flag)
{
    g_net.autoCloseOff = flag ? 0 : 1;
    return 0;
}

extern "C" int GetNetworkAutoCloseMode(void) { return g_net.autoCloseOff ? 0 : 1; }

int SetNetworkReceiveBufferSize(int bytes)
{
    g_net.receiveBufferBytes = bytes > 0 ? bytes : 0;
    return 0;
}

int GetNetworkReceiveBufferSize() { return g_net.receiveBufferBytes; }

extern "C" int SetNetworkConnectTimeout(int milliseconds)
{
    g_net.connectTimeout = milliseconds > 0 ? milliseconds : 0;
    return 0;
}

extern "C" int ListenNetwork(int port)
{
    if (!IsValidPort(port)) return -1;
    if (!StartIfNeeded()) return -1;
    SocketRecord &record = g_net.records[kListenIndex];
    if (record.inUse) return -1;
    int hostPort = port == -1 ? kDefaultPort : port;

    std::memset(&record, 0, sizeof record);
    record.socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (record.socket == INVALID_SOCKET) {
        record.socket = INVALID_SOCKET;
        return NetworkLog("WINSOCK.DLLが動作していません、ソケットの作成に失敗しました");
    }
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(hostPort));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const char *failure = nullptr;
    if (bind(record.socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == SOCKET_ERROR)
        failure = "ポート %d に接続の受け口を作れませんでした";
    else if (listen(record.socket, kListenBacklog) == SOCKET_ERROR)
        failure = "ポート %d で接続を待てませんでした";
    else if (WSAAsyncSelect(record.socket, g_net.networkWindow, WM_VEXLO_SOCKET, FD_ACCEPT) == SOCKET_ERROR)
        failure = "WSAAsyncSelectでエラーが発生しました";
    if (failure != nullptr) {
        NetworkLog(failure, hostPort);
        closesocket(record.socket);
        std::memset(&record, 0, sizeof record);
        record.socket = INVALID_SOCKET;
        return -1;
    }
    record.inUse = 1;
    record.peerPort = local.sin_port;
    return 0;
}

extern "C" int StopListenNetwork(void)
{
    if (!g_net.networkStarted) return 0;
    SocketRecord &record = g_net.records[kListenIndex];
    if (!record.inUse) return 0;
    ReleaseRecord(record);
    return 0;
}

extern "C" int GetNewAcceptedNetwork(void)
{
    PumpNetworkMessages(0);
    while (g_net.acceptedCount > 0) {
        int handle = g_net.accepted[0];
        std::memmove(g_net.accepted, g_net.accepted + 1, sizeof(int) * static_cast<size_t>(--g_net.acceptedCount));
        if (FindRecord(handle) != nullptr) return handle;
    }
    return -1;
}

int GetNetworkUsage(NetworkUsage *usage)
{
    if (usage == nullptr) return -1;
    *usage = NetworkUsage{0, 0, 0};
    for (int i = 0; i < kRecordCount; ++i) {
        const SocketRecord &record = g_net.records[i];
        if (record.inUse && i < kConnectionCount) usage->recordsInUse += 1;
        if (record.inUse && i == kListenIndex) usage->listening = 1;
        usage->ringCapacity += record.receiveRing.capacity + record.sendRing.capacity;
    }
    return 0;
}

int GetNetworkRingSizes(int networkHandle, int *receiveUsed, int *receiveCapacity, int *sendUsed, int *sendCapacity)
{
    const SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr) return -1;
    if (receiveUsed) *receiveUsed = record->receiveRing.used;
    if (receiveCapacity) *receiveCapacity = record->receiveRing.capacity;
    if (sendUsed) *sendUsed = record->sendRing.used;
    if (sendCapacity) *sendCapacity = record->sendRing.capacity;
    return 0;
}

int PostNetworkSocketEvent(int networkHandle, int event)
{
    const SocketRecord *record = FindRecord(networkHandle);
    if (record == nullptr || g_net.networkWindow == nullptr) return -1;
    return PostMessageA(g_net.networkWindow, WM_VEXLO_SOCKET, static_cast<WPARAM>(record->socket),
                        WSAMAKESELECTREPLY(event, 0))
               ? 0
               : -1;
}

void SetNextNetworkCheckNumber(int checkNumber)
{
    if (checkNumber >= 0 && checkNumber < HANDLE_CHECK_LIMIT) g_net.nextCheckNumber = checkNumber;
}

#ifndef VEXLO_NET_NETWORK_H
#define VEXLO_NET_NETWORK_H

#include <windows.h>

// Starts WinSock and the hidden window that receives the socket events, as
// a child of parent (null: the main window). 0, or -1 (logged).
int StartNetwork(HWND parent);
int EndNetwork();
// Window message carrying socket notifications.
const UINT WM_VEXLO_SOCKET = 0x505;
LRESULT OnSocketEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Dispatches the network window's waiting messages; with autoClose 1 first
// closes the connections that were seen down (and auto-close) or failed.
int PumpNetworkMessages(int autoClose);
// Accepts a connection waiting on the listening socket: 1, or -1.
int AcceptNetWork();

// A buffered connection stops reading from its socket while this many
// received bytes wait for the program (or while as many wait as the last
// NetworkRecv asked for, when that was more): a peer that sends faster than
// the program reads is held back by TCP instead of filling memory.
const int NETWORK_RECEIVE_HOLD = 16 * 1024 * 1024;
// NetworkSend refuses (-1, nothing queued) what would make more than this
// many bytes wait in a buffered connection's send ring.
const int NETWORK_SEND_QUEUE_LIMIT = 32 * 1024 * 1024;

// Test seams: what the network holds now, and the check number the next
// connection gets (0..2047).
struct NetworkUsage {
    int recordsInUse;       // connection records 0-63 in use
    int listening;          // 1 while the listening socket is open
    long long ringCapacity; // bytes of every ring block of every record
};
int GetNetworkUsage(NetworkUsage *usage);
// Sizes of a connection's rings: waiting bytes and block sizes. 0, or -1.
int GetNetworkRingSizes(int networkHandle, int *receiveUsed, int *receiveCapacity, int *sendUsed,
                        int *sendCapacity);
void SetNextNetworkCheckNumber(int checkNumber);
// Posts a socket notification (FD_READ, FD_CLOSE ...) of a connection to the
// network window, as the system does. 0, or -1 for a bad handle.
int PostNetworkSocketEvent(int networkHandle, int event);

// The socket receive buffer (SO_RCVBUF) that ConnectNetwork gives the
// connections it makes from now on; 0 (the start) keeps the system's size.
int SetNetworkReceiveBufferSize(int bytes);
int GetNetworkReceiveBufferSize();

// HTTP transfers.
int ResetDownloads();
int EndAllDownloads();
int ProcessDownloads();

// The transfer table's slots (0 to 99) and the steps of one transfer. A
// transfer's number is its slot.
int AllocDownloadSlot();
int FreeDownloadSlot(int slot);
int CloseDownload(int slot);
int FinishDownload(int slot, int result, int detail);
int StepDownload(int slot);
// Where a request for url goes, through the proxy of SetHttpProxy when
// proxyFlag is 1 and one is set (the pure ResolveUrl does the work).
int ResolveUrl(const char *url, int proxyFlag, char *host, char *path, char *file, int *port);
// Resolves and connects (direct mode, no auto-close) for a transfer; the
// network handle, or -1 after a log line. Outputs may be null.
int OpenHttpConnection(const char *url, int proxyFlag, unsigned char address[4], char *host, char *path,
                       char *file, int *port);

#endif

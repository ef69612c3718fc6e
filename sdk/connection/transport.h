// The byte transport under every command: one send and one request/reply exchange over
// whichever link is open. Callers hold the API mutex.
#ifndef ORVEL_SDK_TRANSPORT_H
#define ORVEL_SDK_TRANSPORT_H

// 0 = every byte handed to the link, 1 = failure or link not open.
int PCTOwrite(char* data, int len);
// Reply byte count (> 0); 0 or -1 when no reply came; -1 when the link is not open.
int PCTOread(char* request, int requestLen, char* reply, int size);
// Sends a request whole in as few write calls as the link takes (one when it has room), giving
// up once m_Timeout ms pass without a byte taken. 0 sent, 1 failed or link not open.
int PCTOwriteRequest(const char* data, int len);

#endif

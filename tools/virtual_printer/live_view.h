// The live view's paths, and nothing else:
//   GET /                   the page (no file or script loaded from anywhere else)
//   GET /receipts?after=N   the kept receipts numbered above N, newest first, as JSON:
//                           {"newest": 2, "receipts": [{"number": 2, "width": 576, "height":
//                           300, "png": "/receipts/2.png", "text": [...], "textLinesLeftOut":
//                           0, "events": [...], "unknown": [...], "listedLeftOut": 0}, ...]}
//   GET /receipts/N.png     receipt N's picture, while it is kept
//   GET /status             {"conditions": "paper-end cover-open"} ("" for ready)
//   POST /status            the body's condition names replace them; only with the header
//                           X-Orvel-View: 1, which the page sends and a page from elsewhere
//                           cannot (no CORS answer is given), so a web site cannot change them
// Any other path is 404, another method 405.
#ifndef ORVEL_TOOLS_LIVE_VIEW_H
#define ORVEL_TOOLS_LIVE_VIEW_H

#include "http_server.h"
#include "receipt_gallery.h"
#include "status_conditions.h"

HttpResponse LiveViewResponse(const HttpRequest& request, const ReceiptGallery& gallery,
                              StatusConditions* status);

// The page, one self-contained HTML document.
const char* LiveViewPage();

#endif

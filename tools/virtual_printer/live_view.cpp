/*
 * Answers the live view's requests by choosing on path and method, then building JSON, a picture
 * or the page. Receipt data comes from the gallery, which is only read here, while the printer's
 * conditions go through StatusConditions and can be changed by a POST. The JSON is put together by
 * hand from small append helpers that all extend one string.
 */
#include "live_view.h"

#include <cstdio>

namespace {

void AppendJsonString(std::string* json, const std::string& text) {
    *json += '"';
    // Unsigned, because a UTF-8 byte of 0x80 or more could be negative as plain char and be taken
    // for a control character. Such bytes are copied as they are.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            *json += '\\';
            *json += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            *json += escaped;
        } else {
            *json += char(c);
        }
    }
    *json += '"';
}

void AppendJsonList(std::string* json, const std::vector<std::string>& items) {
    *json += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i != 0) *json += ',';
        AppendJsonString(json, items[i]);
    }
    *json += ']';
}

void AppendReceipt(std::string* json, const GalleryReceipt& r) {
    const std::string number = std::to_string(r.number);
    *json += "{\"number\":" + number + ",\"width\":" + std::to_string(r.width) +
             ",\"height\":" + std::to_string(r.height) + ",\"png\":\"/receipts/" + number +
             ".png\",\"text\":";
    AppendJsonList(json, r.text);
    *json += ",\"textLinesLeftOut\":" + std::to_string(r.textLinesLeftOut) + ",\"events\":";
    AppendJsonList(json, r.events);
    *json += ",\"unknown\":";
    AppendJsonList(json, r.unknown);
    *json += ",\"listedLeftOut\":" + std::to_string(r.listedLeftOut) + "}";
}

HttpResponse Json(const std::string& json) {
    HttpResponse response;
    response.type = "application/json";
    response.body = std::make_shared<const std::string>(json);
    return response;
}

// A decimal number of at most nine digits; -1 for anything else.
int SmallNumber(const std::string& text) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below needs no
    // overflow check.
    if (text.empty() || text.size() > 9) return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

HttpResponse Receipts(const std::string& query, const ReceiptGallery& gallery) {
    int after = 0;
    if (!query.empty()) {
        // rfind from position 0 tests for the prefix only. "after=3" gives 3; "after=", "after=-1"
        // and "after=3&x=1" all give -1 and a 400. Without a query after stays 0, which asks for
        // every kept receipt.
        after = query.rfind("after=", 0) == 0 ? SmallNumber(query.substr(6)) : -1;
        if (after < 0) return TextResponse(400, "after=N, N a receipt number");
    }
    std::string json = "{\"newest\":" + std::to_string(gallery.newest()) + ",\"receipts\":[";
    bool first = true;
    for (const GalleryReceipt& receipt : gallery.Since(after)) {
        if (!first) json += ',';
        first = false;
        AppendReceipt(&json, receipt);
    }
    return Json(json + "]}");
}

HttpResponse Picture(const std::string& path, const ReceiptGallery& gallery) {
    const std::string name = path.substr(std::string("/receipts/").size());
    const size_t dot = name.find(".png");
    const int number = dot + 4 == name.size() ? SmallNumber(name.substr(0, dot)) : -1;
    // Both 0 and the -1 of an unreadable number skip the lookup and get the same 404 as a receipt
    // that is gone.
    std::shared_ptr<const std::string> png = number > 0 ? gallery.Png(number) : nullptr;
    if (!png) return TextResponse(404, "no such receipt kept");
    HttpResponse response;
    response.type = "image/png";
    // The response shares the bytes instead of copying them, so they stay alive until sent even if
    // the gallery drops the receipt meanwhile.
    response.body = png;
    return response;
}

HttpResponse Status(const HttpRequest& request, StatusConditions* status) {
    if (request.method == "POST") {
        // Checked before the body is looked at, so a refused request changes nothing.
        if (!request.viewHeader) return TextResponse(403, "only the live view changes the state");
        std::string error;
        if (!status->Set(request.body, &error)) return TextResponse(400, error);
    }
    // A successful POST falls through to here and is answered like a GET, which lets the page show
    // the resulting conditions without asking again.
    std::string json = "{\"conditions\":";
    AppendJsonString(&json, status->Names());
    return Json(json + "}");
}

} // namespace

HttpResponse LiveViewResponse(const HttpRequest& request, const ReceiptGallery& gallery,
                              StatusConditions* status) {
    const std::string& path = request.path;
    const bool get = request.method == "GET";
    if (path == "/status")
        return get || request.method == "POST" ? Status(request, status)
                                               : TextResponse(405, "GET or POST");
    // The path is judged before the method, so a POST to an unknown path is 404, and 405 is kept
    // for paths that exist.
    const bool known = path == "/" || path == "/receipts" || path.rfind("/receipts/", 0) == 0;
    if (!known) return TextResponse(404, "not found");
    if (!get) return TextResponse(405, "GET only");
    if (path == "/") {
        HttpResponse page;
        page.type = "text/html; charset=utf-8";
        page.body = std::make_shared<const std::string>(LiveViewPage());
        return page;
    }
    if (path == "/receipts") return Receipts(request.query, gallery);
    return Picture(path, gallery);
}

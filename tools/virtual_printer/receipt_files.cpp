/*
 * Derives receipt file names from one base name and deletes the oldest receipts' files by an
 * account, kept_ and bytes_, that holds just what Written was told of.
 */
#include "receipt_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// name with suffix before its extension (or at its end when it has none).
std::string WithBeforeExtension(const std::string& name, const std::string& suffix,
                                const std::string& extension) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a directory, so out.d/receipt counts as having no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + suffix + extension;
    return name.substr(0, dot) + suffix + (extension.empty() ? name.substr(dot) : extension);
}

} // namespace

std::string ReceiptFiles::PictureName(int number) const {
    if (number == 1) return first_;
    return WithBeforeExtension(first_, "-" + std::to_string(number), "");
}

std::string ReceiptFiles::TextName(int number) const {
    return WithBeforeExtension(PictureName(number), "", ".txt");
}

void ReceiptFiles::Written(int number, const std::string& path) {
    struct stat about;
    const uint64_t bytes = stat(path.c_str(), &about) == 0 ? uint64_t(about.st_size) : 0;
    // A receipt's picture and text share one entry and so go together; just the last entry is
    // compared, so numbers must not go back.
    if (kept_.empty() || kept_.back().number != number) kept_.push_back({number, {}, 0});
    kept_.back().paths.push_back(path);
    kept_.back().bytes += bytes;
    bytes_ += bytes;
    // The last entry stays even when it alone passes the byte bound.
    while (kept_.size() > 1 && (kept_.size() > keep_ || bytes_ > kKeptFileBytes)) {
        for (const std::string& old : kept_.front().paths)
            unlink(old.c_str());
        bytes_ -= kept_.front().bytes;
        kept_.pop_front();
    }
}

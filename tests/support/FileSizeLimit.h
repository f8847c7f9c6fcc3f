#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

// Stands in for a full disk (or a write cut off part way): while it lives, no file
// of this process can grow beyond `bytes`; a write past that fails with EFBIG, as
// one on a full disk fails with ENOSPC. The test's own files stay small enough.
// SIGXFSZ, which would end the process, is ignored for the time.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace testsupport

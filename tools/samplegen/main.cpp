// Writes the pictures the simulated cameras play:
//   samplegen OUTDIR
// gives OUTDIR/cammer15/template0.bmp and template1.bmp (first camera) and the
// same under cammer25 (second camera): 1920 x 1080, 8-bit grey, because the
// simulated camera copies the file's pixel bytes into a monochrome frame as they
// are. template0 is the clean open mould, template1 the same mould with a part
// stuck in one cavity.
#include "tools/samplegen/Moulds.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

bool makeDir(const std::string& path)
{
    struct stat info { };
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    return mkdir(path.c_str(), 0755) == 0;
}

bool writeCamera(const std::string& root, const std::string& folder, const samplegen::MouldPictures& pictures)
{
    const std::string dir = root + "/" + folder;
    if (!makeDir(dir)) {
        std::fprintf(stderr, "samplegen: cannot create %s\n", dir.c_str());
        return false;
    }
    bool ok = true;
    for (const auto& [name, image] :
        {std::pair{"template0.bmp", &pictures.clean}, std::pair{"template1.bmp", &pictures.stuck}}) {
        const std::string path = dir + "/" + name;
        if (!cv::imwrite(path, *image)) {
            std::fprintf(stderr, "samplegen: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: samplegen OUTDIR\n");
        return 2;
    }
    const std::string root = argv[1];
    if (!makeDir(root)) {
        std::fprintf(stderr, "samplegen: cannot create %s\n", root.c_str());
        return 1;
    }
    const bool ok = writeCamera(root, "cammer15", samplegen::lidMould())
        && writeCamera(root, "cammer25", samplegen::capMould());
    return ok ? 0 : 1;
}

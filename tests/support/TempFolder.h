// A folder of its own under the system's temporary folder, for one test of portable code; it is
// removed with everything in it when the object goes. (Windows tests that pass backslashed paths
// to the engine use Testing::TempTree of engine/resource/tests.)
//
//   Testing::TempFolder folder("tk-file-replace");
//   writeFile((folder.path() / "a.txt").string(), bytes);
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Tk3D::Testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tk-test")
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = base / (prefix + "-" + std::to_string(random()));
            if (std::filesystem::create_directories(m_path))
                return;
        }
        throw std::runtime_error("cannot make a test folder under " + base.string());
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& relative) const { return m_path / relative; }

private:
    std::filesystem::path m_path;
};

} // namespace Tk3D::Testing

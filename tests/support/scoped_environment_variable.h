#pragma once
// An environment variable set for a test, and put back as it was (or unset
// again) when the test's scope ends.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace velloquin::testing {

class scoped_environment_variable {
public:
    scoped_environment_variable(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~scoped_environment_variable() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    scoped_environment_variable(const scoped_environment_variable&) = delete;
    scoped_environment_variable& operator=(const scoped_environment_variable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace velloquin::testing

#pragma once

#include "platform.hpp"

namespace inkforge {

// The XDG folders of the current user, read through GLib.
class XdgKnownFolders final : public KnownFolders {
 public:
  Result<std::filesystem::path> app_data_root() const override;
  Result<std::filesystem::path> documents() const override;
  Result<std::filesystem::path> user_data_root() const override;
};

// Fixed folders, for tests and for anything that must not look at the real home.
class FixedKnownFolders final : public KnownFolders {
 public:
  FixedKnownFolders(std::filesystem::path app_data_root, std::filesystem::path documents,
                    std::filesystem::path user_data = {})
      : root_(std::move(app_data_root)),
        documents_(std::move(documents)),
        user_data_(std::move(user_data)) {}
  Result<std::filesystem::path> app_data_root() const override { return root_; }
  Result<std::filesystem::path> documents() const override { return documents_; }
  // Without a folder of its own, the configuration folder.
  Result<std::filesystem::path> user_data_root() const override {
    return user_data_.empty() ? root_ : user_data_;
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path documents_;
  std::filesystem::path user_data_;
};

}  // namespace inkforge

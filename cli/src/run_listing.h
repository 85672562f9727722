#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "database/batch_run.h"

namespace cli {

// What fill writes about single records: with --dry-run, a line for each record that would
// change (TSV with a header line, or JSON Lines) on `changes`; with --report, a CSV line
// `record,reason` for each record skipped on `skips`. Texts arrive in code page 936 and leave
// in UTF-8.
class RunListing : public database::RunObserver {
  public:
    enum class Format { Tsv, Json };
    RunListing(std::ostream* changes, Format format, std::ostream* skips);
    void changed(int record, const std::string& source, const std::optional<std::string>& old,
                 const std::string& code) override;
    void skipped(int record, const std::string& reason) override;

  private:
    std::ostream* changes_;
    Format format_;
    std::ostream* skips_;
};

}  // namespace cli

// qelpack bundle: a bundle file from a description (docs/formats.md, "Bundles").
// qelpack manifest: the bundle-dependency manifest from a JSON list of bundles and their
// dependencies, protected under the manifest key (docs/formats.md, "Bundle-dependency manifest").
#include <nlohmann/json.hpp>

#include <filesystem>

#include "app/qelpack/Commands.h"
#include "engine/BundleFormat.h"
#include "models/ModelsHooks.h"
#include "resources/BundleDependencyManifest.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;

// Copies by length, so zero bytes inside the data are kept.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Builds the bundle wholly in memory and writes the output file only after the result has been
// read back. A failure up to that point leaves no half-made bundle behind.
int CmdBundle(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {}, 2);
  QelGame::RegisterModelsBundleClasses();  // model records are checked as the client checks them
  const std::string& descPath = p.positionals[0];
  CheckOutputPath(p.positionals[1]);
  const Bytes description = ReadInputFile(descPath, engine::BundleLimits::kMaxManifestBytes);
  // File names are resolved against this folder, not the working directory: for "art/desc.json"
  // the name "tex/a.png" is read from "art/tex/a.png". A bare "desc.json" has an empty parent, so
  // its names resolve from the working directory.
  const fs::path base = fs::path(descPath).parent_path();
  std::size_t files = 0;
  Bytes bundle;
  std::string error;
  const bool ok = engine::WriteBundle(
      Text(description),
      [&](const std::string& file, Bytes& bytes, std::string& err) {
        // Files of the description are named relative to its folder: reading them is the job.
        try {
          bytes = ReadInputFile((base / file).string(), engine::BundleLimits::kMaxPayloadBytes);
        } catch (const Failure& f) {
          // WriteBundle takes errors as a false return with a message, so the exception is turned
          // into that form here and surfaces again as the Failure thrown after the call.
          err = f.what();
          return false;
        }
        // Counts successful reads, for the report line below.
        ++files;
        return true;
      },
      bundle, error);
  if (!ok) throw Failure("cannot make the bundle: " + error);
  engine::BundleSummary summary;
  // Serves two ends: it proves that the bundle can be parsed, and it fills the summary that the
  // report prints.
  if (!engine::InspectBundle(bundle, summary, error)) throw Failure("the written bundle does not read back: " + error);
  WriteOutputFile(p.positionals[1], bundle);
  out << "wrote " << p.positionals[1] << " (bundle " << summary.name << ", " << summary.assets.size() << " assets, "
      << files << " files, " << bundle.size() << " bytes)\n";
  return kExitOk;
}

// Turns the JSON list into entries, encodes them to plain bytes, protects those under the key and
// writes the result. Every entry is checked before encoding starts, so one malformed bundle
// rejects the whole list.
int CmdManifest(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 2);
  const std::string key = p.Option("--key").value_or(QelGame::BundleDependencyManifest::DefaultKey());
  CheckOutputPath(p.positionals[1]);
  const Bytes text = ReadInputFile(p.positionals[0], engine::BundleLimits::kMaxManifestBytes);
  // With exceptions turned off, a syntax error yields a discarded value, which the next check
  // reports in the same way as a wrong shape.
  const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  // The order of the tests matters: json is const, and operator[] on a const object must not be
  // given a missing key, so contains comes first.
  if (json.is_discarded() || !json.is_object() || !json.contains("bundles") || !json["bundles"].is_array())
    throw Failure(p.positionals[0] + ": expected {\"bundles\": [{\"name\": N, \"dependencies\": [...]}, ...]}");
  std::vector<QelGame::BundleDependencyManifest::Entry> entries;
  for (const auto& b : json["bundles"]) {
    if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
      throw Failure(p.positionals[0] + ": every bundle needs a name");
    // Starts with no dependencies; a bundle that leaves the field out keeps the empty list, while
    // a field of another type than array is an error.
    QelGame::BundleDependencyManifest::Entry e{b["name"].get<std::string>(), {}};
    if (b.contains("dependencies")) {
      if (!b["dependencies"].is_array()) throw Failure(e.bundle + ": dependencies must be an array of names");
      for (const auto& d : b["dependencies"]) {
        if (!d.is_string()) throw Failure(e.bundle + ": dependencies must be an array of names");
        e.dependencies.push_back(d.get<std::string>());
      }
    }
    entries.push_back(std::move(e));
  }
  Bytes plain;
  std::string error;
  if (!QelGame::BundleDependencyManifest::Encode(entries, plain, error))
    throw Failure("cannot write the manifest: " + error);
  // An empty result is the failure signal here. The report gives the size of plain, not of the
  // protected data in the file.
  const Bytes data = native::ProtectBuffer(plain.data(), plain.size(), key);
  if (data.empty()) throw Failure("cannot protect the manifest");
  WriteOutputFile(p.positionals[1], data);
  out << "wrote " << p.positionals[1] << " (" << entries.size() << " bundles, " << plain.size() << " plain bytes)\n";
  return kExitOk;
}

}  // namespace qelpack

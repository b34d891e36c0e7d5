// The documents a new user follows: the nginx example of docs/formats.md passes `nginx -t`
// (where nginx is installed, or QEL_NGINX names its binary).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

// A non-empty QEL_NGINX wins without a check that the file exists, so a wrong path fails the test
// instead of skipping it. An empty result means nginx was not found.
std::string FindNginx() {
  if (const char* given = std::getenv("QEL_NGINX"); given && *given) return given;
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx", "/usr/local/bin/nginx"})
    if (fs::exists(p)) return p;
  return "";
}

// Changes the first occurrence only. ASSERT_NE returns from this helper alone, so after a failure
// the test goes on with the text unchanged.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(Docs, TheNginxExampleOfTheFormatsPassesNginxT) {
  const std::string doc = testapp::ReadWhole(QEL_SOURCE_DIR "/docs/formats.md");
  const auto begin = doc.find("```nginx\n");
  ASSERT_NE(begin, std::string::npos);
  // The opening fence with its newline is 9 characters, so the search for the closing one starts
  // at the first line of the example.
  const auto end = doc.find("```\n", begin + 9);
  ASSERT_NE(end, std::string::npos);
  std::string server = doc.substr(begin + 9, end - begin - 9);
  // nginx needs quotes around a pattern with braces, which would otherwise open a block. This
  // check comes before the skip, so it runs without nginx too.
  EXPECT_NE(server.find("\"^/(GameAssets|ResList)/[0-9a-f]{2}/\""), std::string::npos) << server;

  const std::string nginx = FindNginx();
  if (nginx.empty()) GTEST_SKIP() << "nginx is not installed";
  std::string pattern = (fs::temp_directory_path() / "qel-nginx-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  // The example's certificate, made here.
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // nginx -t loads the certificate and its key, so both must exist and match. -nodes leaves the
  // key without a passphrase, which nginx would otherwise ask for.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=cdn.example.com -days 1 -keyout '" + key +
                         "' -out '" + cert + "' > /dev/null 2>&1")
                            .c_str()),
            0)
      << "openssl is needed to make the example's certificate";
  Replace(server, "/etc/ssl/certs/cdn.example.com.pem", cert);
  Replace(server, "/etc/ssl/private/cdn.example.com.key", key);
  // Everything else nginx writes goes to the test's folder.
  std::string conf = "pid " + (dir / "nginx.pid").string() + ";\nerror_log " + (dir / "error.log").string() +
                     ";\nevents {}\nhttp {\n  access_log off;\n";
  // nginx creates these folders even when it only tests a configuration, and its default places
  // may not be writable for the user running the test.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf += std::string("  ") + temp + "_temp_path " + (dir / temp).string() + ";\n";
  conf += server + "}\n";
  std::ofstream(dir / "nginx.conf") << conf;
  const auto r = testapp::RunProgram(nginx, {"-t", "-p", dir.string(), "-c", (dir / "nginx.conf").string()});
  EXPECT_EQ(r.status, 0) << r.err << conf;
  // nginx reports the result of -t on standard error, also when it succeeds.
  EXPECT_NE(r.err.find("test is successful"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

}  // namespace

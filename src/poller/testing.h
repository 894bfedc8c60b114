// In-memory twins of the poller's collaborators for unit tests and benchmarks: a scripted HTTP
// client that records every request, raw and driver outputs that record what they print, and a
// settings holder.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/stop.h"
#include "config/config.h"
#include "document/document.h"
#include "http/http.h"
#include "spooler/spooler.h"

namespace tarnwick::poller::testing {

// Answers every request through `handler` (200 with an empty body when unset) and keeps a copy
// of each request. The body is cut at the request's limit, as the real client does.
class FakeClient : public http::Client {
 public:
  using Handler = std::function<Result<http::Response>(StopToken, const http::Request&)>;

  explicit FakeClient(Handler handler = {}) : handler_(std::move(handler)) {}

  Result<http::Response> Do(StopToken stop, const http::Request& request) override {
    Handler handler;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
      handler = handler_;
    }
    Result<http::Response> response = handler ? handler(stop, request) : http::Response{200, ""};
    if (response && response->body.size() > request.body_limit) {
      response->body.resize(request.body_limit);
      response->truncated = true;
    }
    return response;
  }

  void SetHandler(Handler handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
  }
  std::vector<http::Request> Requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  // The requests whose URL ends in `path`.
  std::vector<http::Request> RequestsTo(std::string_view path) const {
    std::vector<http::Request> out;
    for (auto& r : Requests())
      if (r.url.ends_with(path)) out.push_back(r);
    return out;
  }

 private:
  mutable std::mutex mu_;
  Handler handler_;
  std::vector<http::Request> requests_;
};

struct RawWrite {
  std::string job_name;
  std::string payload;
};

// A raw output with a fixed name; fails every write with `fail_with` when it is set.
class FakeSpooler : public spooler::Spooler {
 public:
  explicit FakeSpooler(std::string name, std::string fail_with = "")
      : name_(std::move(name)), fail_with_(std::move(fail_with)) {}

  std::string Name() const override { return name_; }
  spooler::PrintOutcome Print(const spooler::PrintJob& job) override {
    std::string payload = job.Bytes();
    Result<void> written;
    {
      std::lock_guard lock(mu_);
      writes_.push_back({std::string(job.name), payload});
      if (!fail_with_.empty()) written = Fail(fail_with_);
    }
    return spooler::BytesOutcome(std::move(written), std::move(payload));
  }
  std::vector<RawWrite> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  std::string name_;
  std::string fail_with_;
  mutable std::mutex mu_;
  std::vector<RawWrite> writes_;
};

struct DocumentWrite {
  std::string job_name;
  document::NormalizedDocument doc;
};

// An output that lays documents out and records the documents it is given; a job without one
// fails. What it "sends" is "%PDF-fake <job name>".
class FakeDocumentSpooler : public spooler::Spooler {
 public:
  explicit FakeDocumentSpooler(std::string name, std::string fail_with = "")
      : name_(std::move(name)), fail_with_(std::move(fail_with)) {}

  std::string Name() const override { return name_; }
  spooler::PrintOutcome Print(const spooler::PrintJob& job) override {
    spooler::PrintOutcome out{
        .form = spooler::PrintForm::Document, .status = {}, .sent = {}, .document = {}};
    if (!job.document) {
      out.status = Fail("raw write on a driver output");
      return out;
    }
    out.document = job.document();
    const std::string_view name = job.DocumentName();
    std::lock_guard lock(mu_);
    docs_.push_back({std::string(name), *out.document});
    if (!fail_with_.empty()) {
      out.status = Fail(fail_with_);
    } else {
      out.sent = "%PDF-fake " + std::string(name);
    }
    return out;
  }
  std::vector<DocumentWrite> Docs() const {
    std::lock_guard lock(mu_);
    return docs_;
  }

 private:
  std::string name_;
  std::string fail_with_;
  mutable std::mutex mu_;
  std::vector<DocumentWrite> docs_;
};

// Settings handed out by copy, changeable from the test.
class FakeSettings {
 public:
  explicit FakeSettings(config::Config cfg = {}) : cfg_(std::move(cfg)) {}
  config::Config Get() const {
    std::lock_guard lock(mu_);
    return cfg_;
  }
  void Set(config::Config cfg) {
    std::lock_guard lock(mu_);
    cfg_ = std::move(cfg);
  }

 private:
  mutable std::mutex mu_;
  config::Config cfg_;
};

// Paired settings pointing at a store URL.
inline config::Config PairedSettings(std::string store_url = "http://127.0.0.1:1") {
  config::Config cfg;
  cfg.store_url = std::move(store_url);
  cfg.auth_token = "tok-123";
  cfg.device_uid = "agent-0a1b2c3d";
  cfg.output_mode = "lan_9100";
  cfg.lan_host = "192.168.1.50";
  cfg.poll_interval_sec = 5;
  return cfg;
}

// A factory that hands out a new output sharing `target`'s recorded state is awkward with
// unique ownership, so outputs forward to a long-lived recorder instead.
class ForwardingSpooler : public spooler::Spooler {
 public:
  explicit ForwardingSpooler(spooler::Spooler& target) : target_(target) {}
  std::string Name() const override { return target_.Name(); }
  spooler::PrintOutcome Print(const spooler::PrintJob& job) override { return target_.Print(job); }

 private:
  spooler::Spooler& target_;
};

// Every output has the one print entry, so one forwarder serves both kinds.
using ForwardingDocumentSpooler = ForwardingSpooler;

}  // namespace tarnwick::poller::testing

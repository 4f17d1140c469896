// The benchmark library: 100,000 prompts of realistic length over a skewed
// vocabulary in 25,000 tasks of 40 projects (a tenth of the tasks without
// prompts, a third with notes, a few archived), with tags, the sync
// bookkeeping of a synced library (a few rows waiting for a delete) and the
// full-text rows the index upkeep writes. Built once into a temporary database, or kept in
// the file CORVANE_BENCH_DATABASE names and reused on the next run.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>

namespace corvane::bench {

constexpr int kPrompts = 100000;
constexpr int kTasks = 25000;
constexpr int kProjects = 40;
constexpr int kTags = 150;

// Prompt i is "d<i>" in task "t<task>" of project "p<project>"; tag k is
// "tag<k>" named "tag-<k>".
class BenchLibrary {
public:
    BenchLibrary();

    AppDatabase& db() { return *db_; }
    bool reused() const { return reused_; }
    // Runs fn as one job on the database worker and waits for it.
    void onWorker(const std::function<void(SqlConnection&)>& fn);
    // Runs fn on the read-only worker, where searches run, and waits for it.
    void onReader(const std::function<void(SqlConnection&)>& fn);

private:
    void build();

    QTemporaryDir dir_;
    std::unique_ptr<AppDatabase> db_;
    bool reused_ = false;
};

}  // namespace corvane::bench

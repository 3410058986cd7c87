// The cloud effect list: a 10,000-entry reply parsed alone, then parsed and shown in the tree,
// and the shown tree scrolled through (offscreen); and the real fetch of the fixture service's
// list over loopback HTTP.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>

#include "BenchGoals.h"
#include "BenchMain.h"
#include "ChildProcess.h"
#include "CloudApi.h"
#include "CloudEffectFiles.h"
#include "CloudEffectListDownloader.h"
#include "CloudEffectListTreeViewAdapter.h"
#include "ICloudEffectHost.h"
#include "NotifyCenter.h"
#include "WorkSpace.h"

namespace {

struct NoHost : ICloudEffectHost {
    int ApplyEffectFile(const QString&, const QString&) override { return 0; }
    int StoreEffectFileInSlot(int, const QString&, const QString&) override { return 0; }
    void SetTipAnchor(int, int) override {}
    QString CurrentEffectPath() const override { return current; }
    void RefetchCloudList() override {}
    QString current;
};

// A reply of n records in 20 categories, as the service sends it.
std::string ListReply(int n) {
    std::string text = "{\"message\":\"ok\",\"data\":[";
    for (int i = 0; i < n; ++i) {
        text += i ? "," : "";
        text += "{\"categoryName\":\"分类" + std::to_string(i % 20) + "\",\"soundName\":\"音效" +
                std::to_string(i) + "\",\"url\":\"http://127.0.0.1/tuning/files/effects/c/e" +
                std::to_string(i) + ".dteff\"}";
    }
    return text + "]}";
}

void BM_ParseTenThousand(benchmark::State& state) {
    const std::string reply = ListReply(10000);
    for (auto _ : state) {
        std::vector<lw52::CloudEffectRecord> records;
        std::string error;
        cloud_effect::ParseEffectList(reply, records, error);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_ParseTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

QTreeWidgetItem* LastItem(const QTreeWidget& tree) {
    QTreeWidgetItem* category = tree.topLevelItem(tree.topLevelItemCount() - 1);
    return category->child(category->childCount() - 1);
}

// Parses the reply and fills a new adapter's tree, as the effects page does when a list arrives.
// current: the local file of the last cloud effect, or nothing.
void ParseAndFill(benchmark::State& state, bool current) {
    const std::string reply = ListReply(10000);
    TempDir dir;
    CNotifyCenter center;
    CWorkSpace::Context context;
    context.settingsPath = dir.Path() + "/settings.db";
    CWorkSpace workspace(context);
    NoHost host;
    if (current)
        host.current = QString::fromStdString(cloud_effect::LocalPath(
            dir.Path(), u"分类19", u"http://127.0.0.1/tuning/files/effects/c/e9999.dteff"));
    QWidget window;
    QTreeWidget tree(&window);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<lw52::CloudEffectRecord> records;
        std::string error;
        cloud_effect::ParseEffectList(reply, records, error);
        workspace.SetCloudEffects(std::move(records));
        CCloudEffectListTreeViewAdapter adapter(host, &tree, &window, workspace, center,
                                                dir.Path());
        adapter.Fill(CCloudEffectListTreeViewAdapter::kSourceCloud);
        // Asking where the last effect is makes the tree lay out every row now.
        benchmark::DoNotOptimize(tree.visualItemRect(LastItem(tree)));
        if (current && adapter.Root().Children().back()->Children().back()->marked != 1)
            state.SkipWithError("the current effect was not marked");
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    if (!current)
        bench_goals::Record("cloud list", took.count() / static_cast<double>(state.iterations()));
}

void BM_ParseAndFillTenThousand(benchmark::State& state) {
    ParseAndFill(state, false);
}
BENCHMARK(BM_ParseAndFillTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a current effect to mark (the last one of the list).
void BM_ParseAndFillTenThousandMarkingCurrent(benchmark::State& state) {
    ParseAndFill(state, true);
}
BENCHMARK(BM_ParseAndFillTenThousandMarkingCurrent)->Unit(benchmark::kMillisecond)->UseRealTime();

// The filled tree shown at the effects page's width and a few times its height, scrolled from
// top to bottom a page at a time, each page painted; page_time is the time of one page.
void BM_ScrollTenThousandByPages(benchmark::State& state) {
    std::vector<lw52::CloudEffectRecord> records;
    std::string error;
    cloud_effect::ParseEffectList(ListReply(10000), records, error);
    TempDir dir;
    CNotifyCenter center;
    CWorkSpace::Context context;
    context.settingsPath = dir.Path() + "/settings.db";
    CWorkSpace workspace(context);
    workspace.SetCloudEffects(std::move(records));
    NoHost host;
    QWidget window;
    window.resize(388, 488);
    QTreeWidget tree(&window);
    tree.setGeometry(4, 4, 380, 480);
    CCloudEffectListTreeViewAdapter adapter(host, &tree, &window, workspace, center, dir.Path());
    adapter.Fill(CCloudEffectListTreeViewAdapter::kSourceCloud);
    window.show();
    QApplication::processEvents();
    QScrollBar* bar = tree.verticalScrollBar();
    int64_t pages = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bar->setValue(bar->minimum());
        for (;;) {
            tree.viewport()->repaint();
            ++pages;
            if (bar->value() >= bar->maximum()) break;
            bar->setValue(bar->value() + bar->pageStep());
        }
    }
    if (!tree.viewport()->rect().intersects(tree.visualItemRect(LastItem(tree))))
        state.SkipWithError("the last effect was not reached");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (pages > 0) bench_goals::Record("cloud page", took.count() / static_cast<double>(pages));
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["page_time"] = benchmark::Counter(
        static_cast<double>(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollTenThousandByPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FetchFixtureList(benchmark::State& state) {
    ChildProcess service;
    if (!service.Start(LW52_CLOUD_FIXTURE_PATH, {"--port", "0"}))
        return state.SkipWithError("no fixture");
    const std::string line = service.WaitForLine("listening on", 10000);
    if (line.empty()) return state.SkipWithError("the fixture did not start");
    const std::string url = line.substr(line.find("http://")) + cloud::kPathEffectList;
    for (auto _ : state) {
        std::vector<lw52::CloudEffectRecord> records;
        std::string error;
        if (!CCloudEffectListDownloader::Fetch(url, records, error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_FetchFixtureList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// A QApplication for the tree, on the offscreen platform.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // 10,000 entries parsed and shown within 100 ms; a page scrolled within a 60 Hz frame.
    bench_goals::PrintFigure("cloud list 10000 parse+fill", "cloud list", 100,
                             bench_goals::Better::kLower, "ms");
    bench_goals::PrintFigure("cloud list scroll per page", "cloud page", 16,
                             bench_goals::Better::kLower, "ms");
    return 0;
}

/*
 * Runs particle systems in a live scene, frame by frame, and checks emission counts,
 * repeatability, self-removal, loading from plist files and drawing. Definitions come either from
 * a small helper or from files written to a temporary directory, and the last test loads the
 * effect files of the source tree. Time advances only through runFrames, at 60 frames per second,
 * so expected counts follow from rate times frames. The random generator is shared and is seeded
 * before each test.
 */
#include "EngineTest.h"
#include "RecordingCanvas.h"
#include "TempDir.h"
#include "engine/Log.h"
#include "engine/ParticleSystem.h"
#include "engine/Random.h"
#include "engine/Texture.h"

namespace engine::testing {
namespace {

class ParticleSystemTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        Random::instance().seed(7);
        scene = Scene::create();
        director().runWithScene(scene);
        runFrames(1);
    }

    // Fields not set here keep their defaults. The tests rely on two special values: a duration of
    // -1 never ends, and a rate of 0 lets the system derive its own rate from the limit and the
    // life.
    static ParticleDef burst(float duration, int total, float rate, float life) {
        ParticleDef def;
        def.duration = duration;
        def.totalParticles = total;
        def.emissionRate = rate;
        def.life = life;
        def.speed = 50;
        def.speedVariance = 20;
        def.angleVariance = 180;
        def.positionVariance = {10, 10};
        return def;
    }

    Scene* scene = nullptr;
};

TEST_F(ParticleSystemTest, EmitsAtItsRateUpToItsLimitForItsDuration) {
    ParticleSystem* system = ParticleSystem::createWithDef(burst(1.0f, 8, 10, 5));
    scene->addChild(system);
    runFrames(30);  // 0.5 s at 10 per second
    EXPECT_EQ(system->emittedCount(), 5u);
    // After a full second the rate alone would give 10 particles, but the limit of 8 is reached
    // first. The duration of 1 s has also run out, which makes the system inactive.
    runFrames(30);  // capped by the 8 alive at once, nothing dies within 5 s
    EXPECT_EQ(system->emittedCount(), 8u);
    EXPECT_FALSE(system->isActive());
    runFrames(60);
    EXPECT_EQ(system->emittedCount(), 8u);

    // Without a rate the limit is spread over one life: 60 over 2 s.
    ParticleSystem* steady = ParticleSystem::createWithDef(burst(-1, 60, 0, 2));
    scene->addChild(steady);
    // One second at the derived 30 per second gives 30. That is half the limit, and no particle
    // has reached its 2 s life yet.
    runFrames(60);
    EXPECT_EQ(steady->emittedCount(), 30u);
    EXPECT_TRUE(steady->isActive());
}

TEST_F(ParticleSystemTest, TheSameSeedReplaysTheSameParticles) {
    auto run = [&] {
        // Seeding inside the lambda puts both runs at the same point of the random sequence.
        Random::instance().seed(99);
        ParticleSystem* system = ParticleSystem::createWithDef(burst(0.5f, 20, 40, 1));
        scene->addChild(system);
        // A third of a second at 40 per second gives about 13 particles, below the limit of 20 and
        // well within their 1 s life, so the compared positions belong to living particles.
        runFrames(20);
        std::vector<Vec2> positions;
        for (const auto& p : system->particles()) positions.push_back(p.position);
        // The first system must leave the scene, or it would go on updating beside the second one
        // and could take random numbers from the shared sequence.
        system->removeFromParent();
        return positions;
    };
    std::vector<Vec2> first = run();
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(run(), first);
}

TEST_F(ParticleSystemTest, RemovesItselfWhenFinishedIfAsked) {
    ParticleSystem* kept = ParticleSystem::createWithDef(burst(0.1f, 10, 100, 0.3f));
    ParticleSystem* removed = ParticleSystem::createWithDef(burst(0.1f, 10, 100, 0.3f));
    removed->setAutoRemoveOnFinish(true);
    scene->addChild(kept);
    scene->addChild(removed);
    // At 0.2 s emission is over, since 0.1 s at 100 per second gave all 10 particles, but they
    // live for 0.3 s. The system must stay until the last one is gone.
    runFrames(12);
    EXPECT_GT(removed->particleCount(), 0u);
    EXPECT_EQ(scene->childrenCount(), 2u);
    runFrames(30);  // emission ended at 0.1 s and the last particle died by 0.4 s
    EXPECT_TRUE(kept->isFinished());
    ASSERT_EQ(scene->childrenCount(), 1u);
    EXPECT_EQ(scene->children()[0], kept);
}

TEST_F(ParticleSystemTest, ReadsItsFileAndSurvivesAMissingOne) {
    TempDir dir;
    dir.write("fx.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>duration</key><real>0.2</real>
  <key>totalParticles</key><integer>30</integer>
  <key>life</key><real>0.6</real>
  <key>gravityY</key><real>-200</real>
  <key>startSize</key><real>24</real>
  <key>endSize</key><real>4</real>
  <key>startColor</key><array><real>1</real><real>0.5</real><real>0</real><real>1</real></array>
  <key>positionVarianceX</key><real>31</real>
  <key>texture</key><string>nowhere/spark.png</string>
  <key>blendAdditive</key><true/>
</dict></plist>)");
    LogCapture log;
    // The file names a texture that does not exist. The other fields must still load, with a null
    // texture and exactly one log line about it.
    ParticleSystem* system = ParticleSystem::create(dir.file("fx.plist"));
    const ParticleDef& def = system->def();
    EXPECT_FLOAT_EQ(def.duration, 0.2f);
    EXPECT_EQ(def.totalParticles, 30);
    EXPECT_FLOAT_EQ(def.gravity.y, -200);
    EXPECT_FLOAT_EQ(def.endSize, 4);
    EXPECT_EQ(def.startColor, (Color4F{1, 0.5f, 0, 1}));
    EXPECT_FLOAT_EQ(def.positionVariance.x, 31);
    EXPECT_TRUE(def.blendAdditive);
    EXPECT_FLOAT_EQ(def.speed, 100);  // not in the file: the default
    EXPECT_EQ(system->texture(), nullptr);
    EXPECT_EQ(log.count("spark.png"), 1);

    // Held here: it removes itself, and the test looks at it afterwards.
    Ptr<ParticleSystem> missing = ParticleSystem::create(dir.file("nothing.plist"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(log.count("nothing.plist"), 1);
    missing->setAutoRemoveOnFinish(true);
    scene->addChild(missing.get());
    // With nothing to emit the system counts as finished, and two frames are enough for it to
    // leave the scene.
    runFrames(2);
    EXPECT_EQ(missing->emittedCount(), 0u);
    EXPECT_EQ(missing->parent(), nullptr);
}

TEST_F(ParticleSystemTest, AFileParsedOnceIsReadAgainWhenItChanges) {
    TempDir dir;
    auto write = [&](int total) {
        dir.write("fx.plist", "<plist version=\"1.0\"><dict><key>totalParticles</key><integer>" +
                                  std::to_string(total) + "</integer></dict></plist>");
    };
    write(30);
    EXPECT_EQ(ParticleSystem::create(dir.file("fx.plist"))->def().totalParticles, 30);
    // The second load of the unchanged file has to give the same result, whether or not it is
    // parsed again.
    EXPECT_EQ(ParticleSystem::create(dir.file("fx.plist"))->def().totalParticles, 30);
    write(7);
    EXPECT_EQ(ParticleSystem::create(dir.file("fx.plist"))->def().totalParticles, 7);
    std::filesystem::remove(dir.file("fx.plist"));
    // The total is 0 and not the 7 read before, so an earlier result must not outlive its file.
    EXPECT_EQ(ParticleSystem::create(dir.file("fx.plist"))->def().totalParticles, 0)
        << "a removed file is missing";
}

TEST_F(ParticleSystemTest, DrawsTheTextureGivenOrASoftDotWithout) {
    RecordingCanvas canvas;
    director().setCanvas(&canvas);
    ParticleDef def = burst(-1, 3, 60, 10);
    def.blendAdditive = true;
    ParticleSystem* dots = ParticleSystem::createWithDef(def);
    scene->addChild(dots);
    // Three frames at 60 per second reach the limit of 3 particles, and their 10 s life keeps the
    // number constant for the rest of the test.
    runFrames(3);
    // Drops the calls of the earlier frames, so that the counts below belong to a single frame.
    canvas.clear();
    runFrames(1);
    EXPECT_TRUE(canvas.textures.empty());
    // Without a texture each particle is drawn as two polygons; with one, as the second half
    // shows, it is a single texture call.
    EXPECT_EQ(canvas.polygons.size(), 2 * dots->particleCount());

    canvas.clear();
    dots->setTexture(Texture::create("block.png", 62, 31));
    dots->setStartSize(40);
    runFrames(1);
    // The canvas is a local, so the director must let go of it before the ASSERT below, which
    // returns from the test when it fails.
    director().setCanvas(nullptr);
    ASSERT_EQ(canvas.textures.size(), dots->particleCount());
    EXPECT_EQ(canvas.textures[0].blend, BlendMode::Additive);
    // The source is the whole 62 by 31 picture, whatever the particle size of 40.
    EXPECT_EQ(canvas.textures[0].source, Rect(0, 0, 62, 31));
}

TEST_F(ParticleSystemTest, EveryAuthoredEffectLoadsAndTheBurstsEnd) {
    struct Effect {
        const char* name;
        bool endless;
    };
    const Effect effects[] = {{"blockbreak", false}, {"reblockbreak", false}, {"boomfire", true},
                              {"gaugeblow", false},  {"item2", false},        {"item2bg", false},
                              {"starbust", false}};
    for (const Effect& e : effects) {
        std::string file =
            std::string(VORTALIN_SOURCE_DIR) + "/assets/effect/effect_plist_" + e.name + ".plist";
        LogCapture log;
        // Checked separately because create returns an object even when the file is missing, so
        // its result alone would not reveal a failed load.
        ASSERT_TRUE(ParticleSystem::loadDef(file)) << e.name;
        ParticleSystem* system = ParticleSystem::create(file);
        scene->addChild(system);
        // Three seconds, in which every effect not marked endless has to emit and then lose its
        // last particle.
        runFrames(180);
        EXPECT_GT(system->emittedCount(), 0u) << e.name;
        EXPECT_EQ(system->isFinished(), !e.endless) << e.name;
        // A texture that could not be found would leave a line here, so this also covers the
        // pictures the effects refer to.
        EXPECT_TRUE(log.lines().empty()) << e.name;
        system->removeFromParent();
    }
}

}  // namespace
}  // namespace engine::testing

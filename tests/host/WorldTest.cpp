// flyhost's world and media as the plug-in reaches them through the table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"
#include "host/HostApi.h"
#include "tests/support/Fifo.h"
#include "tests/support/TempDir.h"

using flyhost::Host;
namespace api = flyhost::api;

TEST(WorldTest, DistancesMatchTheFlightModel) {
  Host::Get().Reset();
  SPosition a{50 * 3600.0, 8 * 3600.0, 0}, b{51 * 3600.0, 8 * 3600.0, 0};
  EXPECT_NEAR(60.0, api::GetDistance(&a, &b) * 0.00016458196, 0.01) << "a degree is 60 NM";
  // Flying north for an hour at 60 knots covers the same degree.
  flyhost::UserAircraft user;
  user.position = a;
  user.speedKnots = 60;
  Host::Get().world.SetUser(user);
  for (int i = 0; i < 3600; ++i) Host::Get().world.Step(1.0);
  EXPECT_NEAR(51 * 3600.0, Host::Get().world.User().position.lat, 1.0);
  // Across the date line the short way round.
  SPosition east{0, 179.9 * 3600, 0}, west{0, -179.9 * 3600, 0};
  EXPECT_NEAR(12.0, api::GetDistance(&east, &west) * 0.00016458196, 0.01);
}

// The host's longitudes run from 0 up to 360 degrees: flying west over
// Greenwich goes on from 359.99, never below 0.
TEST(WorldTest, FlyingWestOverGreenwichStaysInTheHostsLongitudes) {
  Host::Get().Reset();
  flyhost::UserAircraft user;
  user.position = SPosition{0, 0.01 * 3600, 0};
  user.orientation.y = 1.5 * M_PI;  // west
  user.speedKnots = 60;
  Host::Get().world.SetUser(user);
  for (int i = 0; i < 60; ++i) Host::Get().world.Step(1.0);  // one NM: 1/60 degree
  EXPECT_NEAR((360 - 1.0 / 60 + 0.01) * 3600, Host::Get().world.User().position.lon, 1.0);
  EXPECT_DOUBLE_EQ(0, flyhost::HostLongitude(360 * 3600.0));
  EXPECT_NEAR(286.2 * 3600, flyhost::HostLongitude(-73.8 * 3600), 1e-6);
}

TEST(WorldTest, ConcurrentChangesOfTheUserAircraftAreNotLost) {
  Host::Get().Reset();
  ObjectRef user;
  api::GetUserAircraft(&user);
  std::thread com([&] {
    for (int i = 0; i < 20000; ++i) api::SetRadioValue(&user, 1, 1, 118.0f + float(i % 2));
  });
  std::thread flying([] {
    for (int i = 0; i < 20000; ++i) Host::Get().world.Step(0.001);
  });
  for (int i = 0; i < 20000; ++i) api::SetRadioValue(&user, 8, 1, float(i));
  com.join();
  flying.join();
  EXPECT_EQ(19999.0f, api::GetRadioValue(&user, 8, 1, 0));
  EXPECT_EQ(119.0f, api::GetRadioValue(&user, 1, 1, 0));
}

TEST(WorldTest, UnknownLibraryHandlesAreIgnored) {
  Host::Get().Reset();
  void* bogus = std::malloc(64);
  EXPECT_EQ(nullptr, api::GetLibraryFunction(bogus, "tsrConnect"));
  api::FreeLibrary(bogus);  // must not reach dlclose
  std::free(bogus);
  EXPECT_EQ(nullptr, api::LoadLibrary("../etc/x"));
  EXPECT_EQ(nullptr, api::LoadLibrary("no_such_library_here"));
}

TEST(WorldTest, AFifoInPlaceOfAWindowFileDoesNotBlock) {
  Host::Get().Reset();
  corvatest::TempDir dir;
  std::string fifo = dir.path() + "/cvMain.win";
  ASSERT_TRUE(corvatest::MakeFifo(fifo));
  int32_t opened = -1;
  EXPECT_TRUE(corvatest::ReturnsDespiteFifo(
      fifo, [&] { opened = api::OpenWindow(FourCC("cvMN"), fifo.c_str(), 1); }));
  EXPECT_EQ(0, opened);
}

// Objects are found by their reference among many, also once others have
// gone; a destroyed object's reference finds nothing.
TEST(WorldTest, ObjectsAreFoundByReferenceAfterOthersWent) {
  Host::Get().Reset();
  corvatest::TempDir dir;
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  ASSERT_EQ(0, mkdir("cvmd", 0755));
  {
    std::FILE* f = std::fopen("cvmd/C172.cvx", "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
  }
  std::vector<HostObject*> objects;
  for (int i = 0; i < 50; ++i) objects.push_back(api::CreateObject(0, "cvmd\\C172.cvx"));
  for (HostObject* o : objects) ASSERT_NE(nullptr, o);
  const ObjectRef gone = objects[20]->ref;
  api::DestroyObject(objects[20]);
  // Made after the gone one, maybe where it was: found by its own reference only.
  HostObject* later = api::CreateObject(0, "cvmd\\C172.cvx");
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_NE(nullptr, later);
  EXPECT_NE(gone, later->ref);
  SPosition laterAt{99, 99, 99};
  api::SetObjectPosition(&later->ref, &laterAt);
  for (int i = 0; i < 50; ++i) {
    if (i == 20) continue;
    SPosition at{double(i), 1, 2};
    api::SetObjectPosition(&objects[size_t(i)]->ref, &at);
  }
  SPosition moved{-1, -1, -1};
  api::SetObjectPosition(&gone, &moved);  // nothing to move
  SPosition read{7, 7, 7};
  api::GetObjectPosition(&gone, &read);
  EXPECT_EQ(7.0, read.lat) << "a gone object is not found";
  api::GetObjectPosition(&later->ref, &read);
  EXPECT_EQ(99.0, read.lat) << "the gone object's reference moved a later one";
  api::DestroyObject(later);
  auto traffic = Host::Get().world.Traffic();
  ASSERT_EQ(49u, traffic.size());
  for (size_t k = 0; k < traffic.size(); ++k) {
    const int i = int(k < 20 ? k : k + 1);  // creation order, without the gone one
    EXPECT_EQ(double(i), traffic[k].position.lat) << "object " << i;
  }
}

// A model is looked for until its file is there, then kept as loaded: its
// file going later does not stop new objects of it; a reset forgets it.
TEST(WorldTest, AModelIsLookedForUntilFoundThenKeptUntilReset) {
  Host::Get().Reset();
  corvatest::TempDir dir;
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  ASSERT_EQ(0, mkdir("cvmd", 0755));
  const char* model = "cvmd\\T3ST.cvx";
  HostObject* missing = api::CreateObject(0, model);
  std::FILE* f = std::fopen("cvmd/T3ST.cvx", "w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  HostObject* found = api::CreateObject(0, model);
  ASSERT_EQ(0, std::remove("cvmd/T3ST.cvx"));
  HostObject* kept = api::CreateObject(0, model);
  Host::Get().Reset();
  HostObject* forgotten = api::CreateObject(0, model);
  ASSERT_EQ(0, chdir(cwd));
  Host::Get().Reset();
  EXPECT_EQ(nullptr, missing);
  EXPECT_NE(nullptr, found) << "a file that appeared is looked for again";
  EXPECT_NE(nullptr, kept) << "a loaded model stays loaded";
  EXPECT_EQ(nullptr, forgotten) << "a reset forgets the loaded models";
}

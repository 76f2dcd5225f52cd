/*
 * Holds the shared weather state; resetting frees the search before its pointer is overwritten.
 */
#include "weather/WeatherState.h"

#include "weather/StationFinder.h"

CWeatherState g_weatherState;

void CWeatherState::Reset() {
  delete stationFinder;
  *this = CWeatherState();
}

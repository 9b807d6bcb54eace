#pragma once
// The windows this library provides to the registry (core/widgets/childwindows.h): the loan and
// fine rule editors, the circulation desk and the service history.
void RegisterCirculationWindows();

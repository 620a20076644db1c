// Precompiled for the desktop program's Qt sources.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QtCore>
#include <QtGui>
#include <QtWidgets>

#include <boost/shared_ptr.hpp>

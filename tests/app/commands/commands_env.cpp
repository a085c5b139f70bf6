#include "commands_env.h"

#include <QImage>

namespace cmdtest {

bool notBlank(const std::string& png) {
  QImage image(QString::fromStdString(png));
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

}  // namespace cmdtest

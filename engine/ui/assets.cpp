#include "engine/ui/assets.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace engine::ui {

ImageHandle Images::add(image::Image image) {
  auto data = std::make_shared<detail::ImageData>();
  data->id = next_id_++;
  data->width = image.width;
  data->height = image.height;
  data->rgba = std::move(image.rgba);
  // Forget expired entries now and then, so the list stays as long as the live images.
  if (issued_.size() >= 64 && issued_.size() % 64 == 0)
    std::erase_if(issued_, [](const auto& w) { return w.expired(); });
  issued_.push_back(data);
  return ImageHandle(std::move(data));
}

std::variant<ImageHandle, ImageError> Images::from_rgba(std::uint32_t width, std::uint32_t height,
                                                        std::vector<std::uint8_t> rgba) {
  if (width == 0 || height == 0 || width > image::kMaxDimension || height > image::kMaxDimension)
    return ImageError{"image size out of range"};
  if (rgba.size() != std::size_t(width) * height * 4) return ImageError{"pixel data does not match the size"};
  return add(image::Image{width, height, std::move(rgba)});
}

std::variant<ImageHandle, ImageError> Images::load_bytes(std::span<const std::uint8_t> bytes) {
  auto decoded = image::decode_image(bytes);
  if (!decoded) return ImageError{std::move(decoded).error()};
  return add(*std::move(decoded));
}

static std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::variant<ImageHandle, ImageError> Images::load_file(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return ImageError{"cannot read " + path};
  auto result = load_bytes(*bytes);
  if (auto* err = std::get_if<ImageError>(&result)) err->message = path + ": " + err->message;
  return result;
}

std::size_t Images::live_count() const {
  std::erase_if(issued_, [](const auto& w) { return w.expired(); });
  return issued_.size();
}

Fonts::Fonts() : library_(std::make_unique<FontLibrary>()) {}

std::variant<FontId, FontLoadError> Fonts::load_file(const std::string& path, int face_index) {
  auto result = library_->load_file(path, face_index);
  if (auto* id = std::get_if<FontId>(&result)) sources_[*id] = Source{path, nullptr, face_index};
  return result;
}

std::variant<FontId, FontLoadError> Fonts::load_bytes(std::vector<std::uint8_t> bytes, int face_index) {
  auto kept = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  auto result = library_->load_bytes(std::move(bytes), face_index);
  if (auto* id = std::get_if<FontId>(&result)) sources_[*id] = Source{{}, std::move(kept), face_index};
  return result;
}

const Fonts::Source* Fonts::source(FontId font) const {
  auto it = sources_.find(font);
  return it == sources_.end() ? nullptr : &it->second;
}

}  // namespace engine::ui

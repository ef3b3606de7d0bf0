// The reference for start-up time and memory: a bare gtkmm window that shows what the program's first frame
// shows, without the program. The same frame size and client-side title bar, the same texts in the same
// faces, sizes and weights (so the same font files are opened and the same glyphs drawn), an entry and a
// button, started through Gtk::Application as the program is. What it leaves out is the program's own: the
// result list, the workers, the network, regular expressions and code pages.
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/fixed.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* css = R"css(
.reference { font-family: "Noto Sans CJK SC", sans-serif; font-size: 12px; }
.reference headerbar { min-height: 0; padding: 0 4px; }
.reference headerbar .title { font-size: 13px; font-weight: bold; }
.reference headerbar button { min-height: 0; min-width: 0; padding: 2px; margin: 2px 0; }
.reference entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
.reference button { min-height: 0; padding-top: 0; padding-bottom: 0; }
)css";

struct Text {
    const char* text;
    const char* family;  // nullptr: the window's font
    int pixels;
    bool bold;
    int left, top;
};

// The texts of the program's window at start, where it draws them.
constexpr Text texts[] = {
    {"今日热门搜索：", "Microsoft YaHei,Noto Sans CJK SC", 12, false, 129, 72},
    {"今天没有找到热门搜索哦！", "Microsoft YaHei,Noto Sans CJK SC", 12, false, 264, 72},
    {"1.请在上方搜素框中输入你想要搜素的内容，在搜素结果上“双击”即可自动启动迅雷下载，“右击”则可以将下载地址复制"
     "到剪贴板上",
     nullptr, 0, false, 21, 545},
    {"2.欢迎访问【Pelmora网】，每日九块九包邮，天天特价！点击此处进入→→", "SimSun,Noto Serif CJK SC", 12, false, 16,
     576},
    {"http://127.0.0.1:18936/maker/", "SimSun,Noto Serif CJK SC", 16, false, 430, 574},
    {"3.如果搜索不到结果，请点击这里更新版本", "SimSun,Noto Serif CJK SC", 12, false, 6, 605},
    {"如果想要获得更多影视资源，请点击这里订阅我的影视栏目", "SimSun,Noto Serif CJK SC", 12, false, 272, 605},
    {"当前版本为 V2.0 更新日期：20150117", nullptr, 0, false, 656, 605},
};

}  // namespace

// With --exit it ends at once: exec to exit is then the dynamic loader's work, against `lunvek --help`.
int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--exit") {
        return 0;
    }
    auto application = Gtk::Application::create(Glib::ustring(), Gio::APPLICATION_NON_UNIQUE);
    std::unique_ptr<Gtk::Window> window;
    std::vector<std::unique_ptr<Gtk::Widget>> widgets;
    application->signal_activate().connect([&] {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data(css);
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), provider,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        window = std::make_unique<Gtk::Window>();
        window->get_style_context()->add_class("reference");
        auto bar = std::make_unique<Gtk::HeaderBar>();
        bar->set_title("bare gtkmm window");
        bar->set_show_close_button(true);
        bar->set_decoration_layout(":minimize,close");
        window->set_titlebar(*bar);
        window->set_title("bare gtkmm window");
        // The frame as a whole is 920 x 664, title bar included, as the program's.
        int title_minimum = 0, title_natural = 0;
        bar->show();
        bar->get_preferred_height(title_minimum, title_natural);
        window->set_default_size(920, 664 - title_natural);
        auto fixed = std::make_unique<Gtk::Fixed>();
        auto entry = std::make_unique<Gtk::Entry>();
        entry->set_size_request(560, 28);
        fixed->put(*entry, 123, 35);
        auto button = std::make_unique<Gtk::Button>("搜索一下");
        button->set_size_request(95, 30);
        fixed->put(*button, 689, 34);
        widgets.push_back(std::move(entry));
        widgets.push_back(std::move(button));
        for (const Text& text : texts) {
            auto label = std::make_unique<Gtk::Label>(text.text);
            if (text.family) {
                Pango::FontDescription font;
                font.set_family(text.family);
                font.set_absolute_size(text.pixels * PANGO_SCALE);
                font.set_weight(text.bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
                Pango::AttrList attributes;
                auto attribute = Pango::Attribute::create_attr_font_desc(font);
                attributes.insert(attribute);
                label->set_attributes(attributes);
            }
            fixed->put(*label, text.left, text.top);
            widgets.push_back(std::move(label));
        }
        window->add(*fixed);
        widgets.push_back(std::move(fixed));
        widgets.push_back(std::move(bar));
        application->add_window(*window);
        window->show_all();
    });
    return application->run();
}

#pragma once
// The pages of a printout. A short one stays in memory as it was written. A long one (a report of
// a million rows has tens of thousands of pages) keeps only its last pages in memory: each older
// page goes, when a later one starts, into a temporary file in a compact form (its fonts listed
// once, compressed), and comes back when it is painted, saved or read. So a printout takes about
// the memory of a few pages however long it is. Pages that draw a chart (a ReportPicture) stay in
// memory.
//
// It reads like the vector of pages it replaces: `pages[i]` is valid until a few other pages have
// been read; `back()` is the page being written. A copy of a document shares the file.
#include <QtGlobal>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "print/reportpage.h"

class ReportPageFile;

class ReportPages {
public:
    ReportPages();
    ~ReportPages();
    ReportPages(const ReportPages &other);
    ReportPages &operator=(const ReportPages &other);
    ReportPages(ReportPages &&other) noexcept;
    ReportPages &operator=(ReportPages &&other) noexcept;

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const ReportPage &operator[](size_t index) const;

    // Starts a page after the last: the pages further back may go to the file.
    ReportPage &emplace_back();
    // The last page (in memory), for writing.
    ReportPage &back();
    void pop_back();

    // Pages in memory: the last ones of a long printout, every page of a short one.
    size_t PagesInMemory() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ReportPage;
        using difference_type = std::ptrdiff_t;
        using pointer = const ReportPage *;
        using reference = const ReportPage &;
        const_iterator(const ReportPages *pages, size_t index) : pages_(pages), index_(index) {}
        reference operator*() const { return (*pages_)[index_]; }
        pointer operator->() const { return &(*pages_)[index_]; }
        const_iterator &operator++() { return ++index_, *this; }
        bool operator==(const const_iterator &o) const { return index_ == o.index_; }
        bool operator!=(const const_iterator &o) const { return index_ != o.index_; }

    private:
        const ReportPages *pages_;
        size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The pages kept in memory behind the one being written before older ones go to the file.
    static constexpr size_t kPagesKept = 16;

private:
    struct Entry {
        std::shared_ptr<ReportPage> page; // null once the page is in the file
        qint64 offset = 0, length = 0;    // where it is in the file
    };
    void MoveToFile(Entry &entry);

    std::vector<Entry> entries_;
    std::shared_ptr<ReportPageFile> file_;
    // The pages read back last, most recent first.
    mutable std::vector<std::pair<size_t, std::shared_ptr<const ReportPage>>> read_;
};
